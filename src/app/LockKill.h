#pragma once

#include <QVariant>
#include <optional>

namespace LockKill {

// The value as a whole number: an integer, a float without fraction, or a text of
// digits (an optional sign, blanks around it ignored). Anything else gives nothing.
std::optional<qint64> numeroInteiro(const QVariant &valor);

} // namespace LockKill
