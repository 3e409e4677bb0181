// What the progress dialog is told by each operation the windows run: in
// every phase the count stays within its total, and a phase that ends
// reports its total last, so the bar never passes or stops short of 100 %.

#include "file_bytes.h"
#include "operations.h"
#include "temp_dir.h"

#include <QtTest>

#include <cstdio>
#include <tuple>
#include <vector>

using quorvel::Phase;
using quorvel::support::TempDir;
namespace m1 = quorvel::Module1;

namespace {

struct Report {
    Phase phase;
    std::uint64_t done, total;
};

struct Recorder {
    std::vector<Report> reports;
    quorvel::Progress progress()
    {
        return [this](std::uint64_t done, std::uint64_t total, Phase phase) {
            reports.push_back({phase, done, total});
            return true;
        };
    }
};

// Consecutive reports of one phase form a run of it; a count that starts
// again from lower down starts another.
QString Problems(const std::vector<Report>& reports)
{
    QStringList problems;
    auto describe = [](const Report& r) {
        return QStringLiteral("%1 of %2 in %3").arg(r.done).arg(r.total).arg(quorvel::PhaseLabel(r.phase));
    };
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const Report& r = reports[i];
        if (r.total > 0 && r.done > r.total) problems << "past the total: " + describe(r);
        const bool last = i + 1 == reports.size() || reports[i + 1].phase != r.phase || reports[i + 1].done < r.done ||
                          reports[i + 1].total != r.total;
        if (last && r.total > 0 && r.done != r.total) problems << "ends short: " + describe(r);
    }
    return problems.join('\n');
}

}  // namespace

class ProgressPhasesTest : public QObject {
    Q_OBJECT
private slots:
    void everyPhaseStaysWithinItsTotal_data();
    void everyPhaseStaysWithinItsTotal();
};

void ProgressPhasesTest::everyPhaseStaysWithinItsTotal_data()
{
    QTest::addColumn<QString>("operation");
    // Small pieces, so that headers and trailers weigh in the counts.
    for (const char* operation :
         {"split", "glue", "glue, a piece lost", "glue, a piece damaged", "verify", "repair, a piece lost"})
        QTest::newRow(operation) << operation;
}

void ProgressPhasesTest::everyPhaseStaysWithinItsTotal()
{
    QFETCH(QString, operation);
    TempDir dir;
    const std::int32_t pieceSize = 1000;
    quorvel::support::WriteBytes(dir / "r.bin", quorvel::support::Pattern(300'000));
    Recorder split;
    std::string failure, note;
    QVERIFY2(m1::SplitFile(dir / "r.bin", 0, failure, pieceSize, split.progress(), m1::SplitOptions{}, note),
             failure.c_str());
    if (operation == "split") {
        QVERIFY(!split.reports.empty());
        QVERIFY2(Problems(split.reports).isEmpty(), qPrintable(Problems(split.reports)));
        return;
    }
    if (operation.contains("lost")) QVERIFY(std::remove((dir / "r.bin.007").c_str()) == 0);
    if (operation.contains("damaged")) {
        auto bytes = quorvel::support::ReadBytes(dir / "r.bin.009");
        bytes[100] ^= 0xFF;
        quorvel::support::WriteBytes(dir / "r.bin.009", bytes);
    }
    Recorder run;
    bool done = false;
    if (operation.startsWith("glue")) {
        done = m1::GlueFile(dir / "r.bin.tem", dir / "copy.bin", failure, run.progress(), m1::GlueOptions{}, note);
    } else if (operation == "verify") {
        m1::VerifyReport report;
        done = m1::VerifySet(dir / "r.bin.tem", report, failure, run.progress());
    } else {
        m1::RepairReport report;
        done = m1::RepairSet(dir / "r.bin.tem", report, failure, run.progress());
    }
    QVERIFY2(done, failure.c_str());
    QVERIFY(!run.reports.empty());
    QVERIFY2(Problems(run.reports).isEmpty(), qPrintable(Problems(run.reports)));
}

QTEST_MAIN(ProgressPhasesTest)
#include "progress_phases_test.moc"
