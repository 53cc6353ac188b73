// The thread checker sees our races and not the hand-overs that Qt's event
// queue orders. Each case runs thread_probe (built with the same suppression
// list as every test program) and reads what the checker said.
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct ProbeRun {
    int exitCode = -1;
    QString errors;
};

ProbeRun RunProbe(const char* mode) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TSAN_OPTIONS"), QStringLiteral("exitcode=66 halt_on_error=0"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(CORVEL_THREAD_PROBE), {QString::fromLatin1(mode)});
    ProbeRun run;
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        return run;
    }
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(probe.readAllStandardError());
    return run;
}

TEST(ThreadCheck, PlantedRaceBetweenWorkerAndWindowThreadIsReported) {
    const ProbeRun run = RunProbe("planted");
    EXPECT_EQ(run.exitCode, 66) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("ThreadSanitizer: data race")))
        << run.errors.toStdString();
}

TEST(ThreadCheck, HandOversThroughTheWindowQueueAndQtsOwnPoolAreNotRaces) {
    for (const char* mode : {"posted", "invoked", "qtpool"}) {
        const ProbeRun run = RunProbe(mode);
        EXPECT_EQ(run.exitCode, 0) << mode << "\n" << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains(QStringLiteral("ThreadSanitizer")))
            << mode << "\n"
            << run.errors.toStdString();
    }
}

}  // namespace
