/*
 * Binds a line edit to one field of a data set through its data source. bind() connects to the
 * data set's signals and registers a record writer; dataChange() loads the field into the text;
 * the focus and key handlers put the data set into edit mode and write typed text back through
 * updateRecord(). Three flags drive this loop: m_focused picks edit text or display text,
 * m_modified marks typing not yet written, and m_loading keeps reloads from nesting. After each
 * load the line edit's own read-only flag is set again, so it only takes input while the data set
 * is editing.
 */
#include "DBEdit.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "ErrorGuard.h"
#include "NumberFormat.h"
#include "UiServices.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>

#include <climits>

namespace {
// applyLengthLimit uses this when neither the property nor a text field's size sets a limit.
constexpr int kNoLimit = 32767; // QLineEdit's own "no limit"

// These types get whole-number parsing with range checks, and isValidChar refuses a decimal point
// for them.
bool isIntegerType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::LargeInt;
}

// Focus that goes to another window, or to a popup, is no exit from the edit.
bool isWindowChange(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
} // namespace

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    // The widget starts read-only; updateEditable lifts this only for a writable field of a data
    // set that is being edited.
    QLineEdit::setReadOnly(true);
    // textChanged also fires for text the program or a reload puts in, so Change() marks those
    // modified too; dataChange clears the flag after it loads.
    connect(this, &QLineEdit::textChanged, this, [this] {
        applyLengthLimit();
        guard([this] { Change(); });
    });
}

DBEdit::~DBEdit()
{
    // m_writerOf is a QPointer, so it is null when the data set was destroyed first and nothing is
    // removed.
    if (m_writerOf)
        m_writerOf->removeRecordWriter(this);
}

// ---- binding ----------------------------------------------------------------------------

void DBEdit::setDataSource(DataSource *source)
{
    if (m_dataSource == source)
        return;
    // Drops the old source's connection, so its dataSetChanged no longer rebinds this edit.
    disconnect(m_sourceConnection);
    m_dataSource = source;
    if (source)
        m_sourceConnection = connect(source, &DataSource::dataSetChanged, this, [this] { bind(); });
    bind();
}

void DBEdit::setDataField(const QString &name)
{
    if (m_dataField == name)
        return;
    m_dataField = name;
    bind();
}

DataSet *DBEdit::dataSet() const
{
    return m_dataSource ? m_dataSource->dataSet() : nullptr;
}

ClientDataSet *DBEdit::clientDataSet() const
{
    return qobject_cast<ClientDataSet *>(dataSet());
}

int DBEdit::fieldIndex() const
{
    const DataSet *ds = dataSet();
    // An empty field name or a missing data set gives -1, which makes Field() null and canModify()
    // false.
    return ds && !m_dataField.isEmpty() ? ds->fieldIndex(m_dataField) : -1;
}

const FieldDef *DBEdit::Field() const
{
    const int i = fieldIndex();
    return i >= 0 ? &dataSet()->fieldDefs().at(i) : nullptr;
}

bool DBEdit::editing() const
{
    const DataSet *ds = dataSet();
    return ds && ds->editing();
}

bool DBEdit::canModify() const
{
    const ClientDataSet *ds = clientDataSet();
    // qobject_cast yields null for a data set that is not a ClientDataSet, so such a data set is
    // shown but never written.
    return ds && ds->active() && fieldIndex() >= 0;
}

void DBEdit::bind()
{
    // Old connections and the old writer registration go first, so a data set this edit has left
    // stops reloading it and stops calling updateRecord.
    for (const QMetaObject::Connection &c : std::as_const(m_dataSetConnections))
        disconnect(c);
    m_dataSetConnections.clear();
    if (m_writerOf)
        m_writerOf->removeRecordWriter(this);
    m_writerOf = dataSet();
    if (DataSet *ds = dataSet()) {
        // A post writes the text typed and not yet written (the post button took no focus).
        ds->addRecordWriter(this, [this] { updateRecord(); });
        auto reload = [this] { dataChange(); };
        m_dataSetConnections << connect(ds, &DataSet::dataReset, this, reload)
                             << connect(ds, &DataSet::activeChanged, this, reload)
                             << connect(ds, &DataSet::stateChanged, this, reload)
                             << connect(ds, &DataSet::currentChanged, this, reload)
                             << connect(ds, &DataSet::rowsInserted, this, reload)
                             << connect(ds, &DataSet::rowChanged, this, [this](int row) {
                                    // A change to any row other than the current one leaves the
                                    // text alone.
                                    if (const DataSet *d = dataSet(); d && row == d->recNo())
                                        dataChange();
                                })
                             << connect(ds, &DataSet::fieldChanged, this, [this](int field) {
                                    if (field == fieldIndex())
                                        dataChange();
                                })
                             << connect(ds, &DataSet::displayFormatChanged, this, [this](const QString &name) {
                                    // The edit text does not use the display format.
                                    if (!m_focused && name.compare(m_dataField, Qt::CaseInsensitive) == 0)
                                        dataChange();
                                })
                             << connect(ds, &QObject::destroyed, this, [this] { dataChange(); });
    }
    // The load also runs when there is no data set: with a source bound, the text then becomes
    // empty.
    dataChange();
}

// ---- text of the field ------------------------------------------------------------------

QString DBEdit::fieldText(bool display) const
{
    // Unbound, closed or null values all give an empty text.
    const int field = fieldIndex();
    const DataSet *ds = dataSet();
    if (field < 0 || !ds->active())
        return QString();
    const QVariant value = ds->recordValue(field);
    if (value.isNull() || !value.isValid())
        return QString();
    const FieldType type = ds->fieldDefs().at(field).type;
    // Only display text uses the field's display format; edit text for an integer field is the
    // plain number, so 1234 is edited as "1234".
    if (isNumericType(type)) {
        const QString picture = display ? ds->displayFormat(m_dataField) : QString();
        if (!picture.isEmpty())
            return formatFloat(picture, value.toDouble());
        if (isIntegerType(type))
            return QString::number(value.toLongLong());
        return formatFloat(QString(), value.toDouble());
    }
    return value.toString();
}

double DBEdit::textToNumber(const QString &text)
{
    bool ok = false;
    // Parses with the default locale after trimming; with a comma-decimal locale "1,5" gives 1.5.
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw KvoError(QStringLiteral("'%1' não é um valor numérico válido.").arg(text));
    return value;
}

QVariant DBEdit::valueFromText(const QString &text) const
{
    const FieldDef *field = Field();
    // An empty text, or a blank one in a non-text field, writes a null value; a text field keeps
    // its spaces.
    if (text.isEmpty() || (text.trimmed().isEmpty() && !isTextType(field->type)))
        return QVariant(); // an empty field
    if (isIntegerType(field->type)) {
        bool ok = false;
        const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
        // Ranges follow the type: for example "40000" is refused for a SmallInt but taken for an
        // Integer.
        if (!ok || (field->type == FieldType::SmallInt && (value < -32768 || value > 32767))
            || (field->type == FieldType::Integer && (value < INT_MIN || value > INT_MAX)))
            throw KvoError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(text));
        // Only LargeInt keeps the 64-bit value; the other integer types are narrowed to int after
        // the range check.
        return field->type == FieldType::LargeInt ? QVariant(value) : QVariant(int(value));
    }
    if (isNumericType(field->type))
        return textToNumber(text);
    return text;
}

// Loads the field's value into the text: the edit text while entered into a field that can
// be written, else the display text. A reload asked for while one runs (a handler of the
// change it makes) runs after it, not inside it.
void DBEdit::dataChange()
{
    // A reload asked for from inside a load (through a signal setText sets off) only sets
    // m_reloadAgain, and the loop below runs again.
    if (m_loading) {
        m_reloadAgain = true;
        return;
    }
    m_loading = true;
    do {
        if (!m_dataSource) // not bound at all: the text is the program's
            break;
        m_reloadAgain = false;
        // The edit text is shown only while focused on a writable field; otherwise the display
        // text is shown.
        const QString wanted = fieldText(!(m_focused && canModify()));
        // Setting the text only when it differs avoids a needless textChanged and keeps the caret
        // where it is.
        if (wanted != text())
            setText(wanted);
    } while (m_reloadAgain);
    m_loading = false;
    // The reload's own setText ran Change(), so the modified flag is cleared after the loop.
    setModified(false);
    updateEditable();
}

void DBEdit::updateEditable()
{
    QLineEdit::setReadOnly(m_readOnly || !canModify() || !editing());
}

// ---- properties ---------------------------------------------------------------------------

int DBEdit::effectiveMaxLength() const
{
    if (m_maxLength > 0)
        return m_maxLength;
    // With no property set, a text field's size applies; a field of size 10 limits typing to 10
    // characters.
    if (const FieldDef *field = Field(); field && isTextType(field->type) && field->size > 0)
        return field->size;
    return 0;
}

// The line edit's own limit is the property, raised to the length of a longer text the
// program put in (QLineEdit cuts its text to its limit), and lowered again once the text fits.
void DBEdit::applyLengthLimit()
{
    const int limit = effectiveMaxLength();
    // For a limit of 10 and a 15-character text set by the program, this gives 15, so nothing is
    // cut; once the user shortens the text to 8 characters it goes back to 10.
    const int wanted = limit <= 0 ? kNoLimit : std::max<int>(limit, int(text().size()));
    // Returning early here avoids resetting the selection on every keystroke.
    if (QLineEdit::maxLength() == wanted)
        return;
    // QLineEdit::setMaxLength sets its text again, losing selection and caret: keep them.
    const int selectionStart = QLineEdit::selectionStart();
    const int selectionLength = int(selectedText().size());
    const int caret = cursorPosition();
    QLineEdit::setMaxLength(wanted);
    // A negative length puts the caret at the start of the selection, keeping the direction it
    // had.
    if (selectionStart >= 0 && selectionLength > 0) {
        // The caret stays at the end of the selection it was at.
        if (caret == selectionStart)
            setSelection(selectionStart + selectionLength, -selectionLength);
        else
            setSelection(selectionStart, selectionLength);
    } else {
        setCursorPosition(caret);
    }
}

void DBEdit::setMaxLength(int length)
{
    m_maxLength = std::max(0, length);
    applyLengthLimit();
}

void DBEdit::setText(const QString &text)
{
    const int limit = effectiveMaxLength();
    // QLineEdit::setText cuts the text to the current limit, so the limit is raised first;
    // applyLengthLimit settles it afterwards.
    if (limit > 0 && text.size() > QLineEdit::maxLength())
        QLineEdit::setMaxLength(int(text.size()));
    QLineEdit::setText(text);
    applyLengthLimit();
}

void DBEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEditable();
}

void DBEdit::setModified(bool modified)
{
    m_modified = modified;
    QLineEdit::setModified(modified);
}

void DBEdit::Reset()
{
    dataChange();
    selectAll();
}

void DBEdit::Clear()
{
    setText(QString());
}

bool DBEdit::beginEdit()
{
    if (m_readOnly || !canModify())
        return false;
    ClientDataSet *ds = clientDataSet();
    // Edit() runs inside the guard, and the data set's state is checked again afterwards instead
    // of assuming Edit() succeeded.
    if (!ds->editing() && !guard([ds] { ds->Edit(); }))
        return false;
    return ds->editing();
}

// ---- events ---------------------------------------------------------------------------------

void DBEdit::Change()
{
    // Overrides must call this base for typed text to be written when focus leaves or the data set
    // posts.
    setModified(true);
}

void DBEdit::updateRecord()
{
    if (!m_modified)
        return;
    if (!canModify()) { // nothing to write into
        setModified(false);
        return;
    }
    try {
        const QVariant value = valueFromText(text());
        ClientDataSet *ds = clientDataSet();
        // Text set by the program, such as Clear(), is marked modified without beginEdit, so edit
        // mode may still be off here.
        if (!ds->editing())
            ds->Edit();
        ds->setFieldValue(fieldIndex(), value);
        setModified(false);
    } catch (...) {
        // The user corrects the text (or presses Esc) before leaving.
        selectAll();
        // Queued so the focus comes back after the current focus change has finished; the rethrow
        // lets the caller's guard report the error and skip the rest of the exit.
        QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        throw;
    }
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    // A second focus-in after a window change finds the edit still entered: no reload and no
    // DoEnter.
    if (m_focused) {
        QLineEdit::focusInEvent(event);
        return;
    }
    m_focused = true;
    // m_focused is set first so this load switches the text to the edit text.
    dataChange();
    QLineEdit::focusInEvent(event);
    // After a mouse click the caret stays where the click put it.
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
    guard([this] { DoEnter(); });
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A window or popup change leaves m_focused set, so no write or exit happens.
    if (!m_focused || isWindowChange(event->reason()))
        return;
    // If updateRecord throws, m_focused stays true and neither the reload nor DoExit runs.
    guard([this] {
        updateRecord(); // on an error the edit stays entered and gets the focus back
        m_focused = false;
        dataChange();
        DoExit();
    });
}

bool DBEdit::isEditingKey(const QKeyEvent *event)
{
    // Navigation keys are not listed here, so they never put the data set into edit mode.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    for (QKeySequence::StandardKey k : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo,
                                        QKeySequence::Redo, QKeySequence::DeleteEndOfWord,
                                        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
                                        QKeySequence::DeleteCompleteLine})
        if (event->matches(k))
            return true;
    return !typedText(event).isEmpty();
}

// The characters a key event types: none for shortcuts (Ctrl+V may carry "v"), but AltGr
// combinations reported as Ctrl+Alt do type.
QString DBEdit::typedText(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // For Ctrl+V this returns nothing even though the event carries "v"; Ctrl+Alt, as AltGr
    // reports it, keeps its text.
    if ((mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier))
        return QString();
    const QString text = event->text();
    // Control characters such as Tab or Enter count as not typed.
    return !text.isEmpty() && text.at(0).isPrint() ? text : QString();
}

bool DBEdit::isValidChar(QChar c) const
{
    const FieldDef *field = Field();
    // Fields that are not numeric take any character.
    if (!field || !isNumericType(field->type))
        return true;
    if (c.isDigit() || c == u'+' || c == u'-')
        return true;
    // The locale's decimal point is taken only by non-integer numeric fields.
    return !isIntegerType(field->type) && QLocale().decimalPoint().contains(c);
}

void DBEdit::KeyDown(QKeyEvent *event)
{
    // Without unwritten typing, Esc goes to QLineEdit and its parents unchanged.
    if (event->key() == Qt::Key_Escape && m_modified) {
        Reset();
        event->accept();
        return;
    }
    if (isEditingKey(event)) {
        const QString typed = typedText(event);
        // One refused character beeps and drops the whole key, so pasted-style multi-character
        // input is not partly typed.
        if (!typed.isEmpty()) {
            for (QChar c : typed) {
                if (!isValidChar(c)) {
                    ui().beep();
                    event->accept();
                    return;
                }
            }
        }
        // Edit mode must be on before the base handler runs, because the line edit stays read-only
        // until the data set is editing.
        if (!beginEdit()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::KeyUp(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    // When the guarded handler does not complete, the key is accepted so it goes no further.
    if (!guard([this, event] { KeyDown(event); }))
        event->accept();
}

void DBEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (!guard([this, event] { KeyUp(event); }))
        event->accept();
}

void DBEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed input method text needs edit mode; preedit updates pass through.
    if (!event->commitString().isEmpty() && !beginEdit()) {
        event->ignore();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}
