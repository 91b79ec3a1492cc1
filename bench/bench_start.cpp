// From process start to the first painted window: the lock manager against a bare Qt
// program that shows one window with one label, started side by side.
//
// A virtual machine's speed drifts over seconds (other guests, CPU frequency), so two
// medians taken over the whole run can differ by more than the programs do. Each round
// therefore starts both programs back to back (alternating which goes first) and keeps
// their ratio; the figure is the median of the rounds' ratios. The processor time each
// program used (user + system) is shown beside it: it is not skewed by waiting for a CPU.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Timing
{
    double wallMs;
    double cpuMs;
};

double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3)
        + (double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

Timing run(const QString &program, const QString &workDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GERLOCK_QUIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
    const double wall = double(t.nsecsElapsed()) / 1e6;
    return {wall, childrenCpuMs() - cpuBefore};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_start PROGRAM BARE_PROGRAM\n");
        return 2;
    }
    QTemporaryDir dir; // no conexao.dat: the program starts as a new installation would
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString bare = QString::fromLocal8Bit(argv[2]);
    run(program, dir.path()); // warm the file cache
    run(bare, dir.path());
    constexpr int rounds = 31;
    std::vector<double> ours, base, ratios, oursCpu, baseCpu;
    for (int i = 0; i < rounds; ++i) {
        Timing o, b;
        if (i % 2 == 0) {
            o = run(program, dir.path());
            b = run(bare, dir.path());
        } else {
            b = run(bare, dir.path());
            o = run(program, dir.path());
        }
        ours.push_back(o.wallMs);
        base.push_back(b.wallMs);
        ratios.push_back(o.wallMs / b.wallMs);
        oursCpu.push_back(o.cpuMs);
        baseCpu.push_back(b.cpuMs);
    }
    std::printf("lock manager, start to first paint: median %.1f ms (processor %.1f ms)\n", median(ours), median(oursCpu));
    std::printf("bare Qt window with a label, start to first paint: median %.1f ms (processor %.1f ms)\n", median(base), median(baseCpu));
    std::printf("processor time ratio: %.2f\n", median(oursCpu) / median(baseCpu));
    std::printf("start: ratio %.2f (goal <= 1.3)\n", median(ratios));
    return 0;
}
