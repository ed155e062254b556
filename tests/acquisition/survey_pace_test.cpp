// The instrument sets the pace of a survey, whatever our model of its cycle guesses: a slower
// instrument, a line cut for a while, noise on a silent instrument, a line that trickles while
// Stop is asked for, and the window standing still (a dialog held open, the timeout signal). A
// record holds only its own cycle's readings, and every way out ends in time.
#include "SurveyFixture.h"
#include "acquisition/Main.h"
#include "instrument/InstrumentCodec.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using Acquisition::TMainFrm;
using Instrument::TCycleReadings;
using Instrument::TFault;
using Instrument::TFaultKind;
using Instrument::TInstrumentSetup;
using Instrument::TPoint;
using Instrument::TTestInstrument;

namespace {

// A stored cycle as the files hold it: the instrument's cycle whose readings its records hold,
// and the cycle it was read in: the one whose GPS sentence its text row holds, or, without
// sentences, the survey's cycle index (its trip, added to the x of A, which lies at 0).
struct StoredCycle {
    int Readings = -1;
    int ReadIn = -1;
};

class PaceTest : public SurveyTest {
protected:
    std::vector<StoredCycle> storedCycles(const QString& base, bool gps, int cycles)
    {
        const QByteArray bin = fileBytes(base + ".bin");
        QList<QByteArray> rows = fileBytes(base + ".txt").split('\n');
        std::vector<StoredCycle> out;
        int row = 1;
        for (qsizetype at = 1029; at + 304 * 10 < bin.size(); at += 304 * 10, ++row) {
            DipoleRecord d;
            std::memcpy(&d, bin.constData() + at, sizeof d);
            StoredCycle s;
            for (int c = 0; c < cycles && s.Readings < 0; ++c) {
                const TCycleReadings r = TTestInstrument::DefaultReadings({}, 10, c);
                if (d.Vp == static_cast<float>((double(r.PlusV[0][0]) - r.MinusV[0][0]) / 2) &&
                    d.In == static_cast<float>((double(r.PlusI[0]) - r.MinusI[0]) / 2))
                    s.Readings = c;
            }
            if (!gps) {
                s.ReadIn = static_cast<int>(std::lround(d.X[0]));
            } else if (row < rows.size()) {
                const QList<QByteArray> fields = rows[row].split(';');
                for (int c = 0; c < cycles && s.ReadIn < 0 && fields.size() > 59; ++c)
                    if (fields[59] == TTestInstrument::DefaultGpsSentence(c).chopped(1))
                        s.ReadIn = c;
            }
            out.push_back(s);
        }
        return out;
    }
    // Every stored cycle holds its own readings, and the cycles from `from` on are all stored.
    void expectOwnCyclesFrom(const QString& base, bool gps, int from)
    {
        const int cycles = instrument->Cycles();
        const std::vector<StoredCycle> stored = storedCycles(base, gps, cycles);
        std::vector<int> readings;
        for (const StoredCycle& s : stored) {
            EXPECT_EQ(s.Readings, s.ReadIn) << "a record holds another cycle's readings";
            readings.push_back(s.Readings);
        }
        std::vector<int> expected;
        for (int k = from; k < cycles; ++k)
            expected.push_back(k);
        EXPECT_EQ(std::vector<int>(readings.end() - std::min(readings.size(), expected.size()), readings.end()), expected);
    }
    int storedCount(const QString& base) { return static_cast<int>(std::max<qsizetype>(0, fileBytes(base + ".bin").size() - 1030) / 3040); }
    QTimer noise;
};

struct SlowCase {
    const char* Name;
    int LateMs; // the readings come this long after the pulses
    bool Gps;
};

class SlowInstrumentTest : public PaceTest, public ::testing::WithParamInterface<SlowCase> {};

} // namespace

// Readings that come 15 s or 40 s after 500 ms pulses, later than any guess of ours: the survey
// learns that pace from its first cycle, which it may lose, and from the second on stores every
// cycle with its own readings, GPS or not.
TEST_P(SlowInstrumentTest, FromTheSecondCycleOnEveryCycleIsStoredWithItsOwnReadings)
{
    const SlowCase& c = GetParam();
    TInstrumentSetup setup;
    setup.RealTime = true;
    setup.ReadingsLateMs = c.LateMs;
    serve(setup);
    SurveySetup s;
    s.RemoteTime = 50;
    s.Gps = c.Gps;
    s.Sounder = false;
    TMainFrm& w = start(s, 5 * (c.LateMs + 2000) + 60000);
    const QString base = dir.File("slow");
    QString line;
    run({startWith(base), stopAfter(3, line)});
    powerOn();
    EXPECT_FALSE(w.NewSurveyBtn->isHidden()) << "the survey ended with Stop";
    expectOwnCyclesFrom(base, c.Gps, 1);
    EXPECT_FALSE(line.contains("cycles lost")) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Readings, SlowInstrumentTest,
                         ::testing::Values(SlowCase{"Late15sGps", 15000, true}, SlowCase{"Late15sNoSentence", 15000, false},
                                           SlowCase{"Late40sGps", 40000, true}, SlowCase{"Late40sNoSentence", 40000, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

namespace {

struct SilenceCase {
    const char* Name;
    int Ms;        // how long the instrument sends nothing
    int NoiseMs;   // meanwhile the line brings a stray byte this often; 0: none
    const char* LostAs;
};

class SilenceTest : public PaceTest, public ::testing::WithParamInterface<SilenceCase> {};

} // namespace

// After cycle 2 the instrument sends nothing for a while: the line is cut for 45 s, or a stray
// byte comes every 200 ms for 30 s. Nothing is stored meanwhile (no byte of noise as a reading),
// the line says why cycles were lost, and once the instrument answers again the survey goes on
// by itself in step, every record with its own cycle's readings.
TEST_P(SilenceTest, NothingIsStoredAndTheSurveyComesBackInStep)
{
    const SilenceCase& c = GetParam();
    TInstrumentSetup setup;
    setup.RealTime = true;
    serve(setup);
    SurveySetup s;
    s.RemoteTime = 50;
    s.Gps = s.Sounder = false;
    TMainFrm& w = start(s, 150000);
    const QString base = dir.File("silence");
    QObject::connect(&noise, &QTimer::timeout, [this] { instrument->SendNow(QByteArray(1, '\x55')); });
    QElapsedTimer silent;
    int storedBefore = -1, storedDuring = -1, answeringFrom = 0;
    QString line;
    run({startWith(base),
         {[this] { return cycles() >= 3; }, [&] {
              instrument->AddFault({TFaultKind::Silence, TPoint::Any, 0, -1});
              if (c.NoiseMs > 0)
                  noise.start(c.NoiseMs);
              silent.start();
              storedBefore = storedCount(base);
          }},
         {[&] { return silent.isValid() && silent.elapsed() >= c.Ms; }, [&] {
              storedDuring = storedCount(base);
              line = w.MainGB->text();
              noise.stop();
              instrument->ClearFaults();
              answeringFrom = cycles();
          }},
         {[&] { return answeringFrom > 0 && cycles() >= answeringFrom + 3; }, [&] { w.Action4->trigger(); }}});
    powerOn();
    EXPECT_LE(storedDuring, storedBefore + 1) << "stored while the instrument sent nothing";
    EXPECT_TRUE(line.contains(QString("lost: ") + c.LostAs)) << line.toStdString();
    int after = 0;
    for (const StoredCycle& stored : storedCycles(base, false, instrument->Cycles())) {
        EXPECT_GE(stored.Readings, 0) << "a record holds no cycle's readings";
        EXPECT_EQ(stored.Readings, stored.ReadIn) << "a record holds another cycle's readings";
        after += stored.Readings >= answeringFrom ? 1 : 0;
    }
    EXPECT_GE(after, 2) << "the survey went on once the instrument answered";
}

INSTANTIATE_TEST_SUITE_P(Instrument, SilenceTest,
                         ::testing::Values(SilenceCase{"LineCutFor45s", 45000, 0, "no answer"},
                                           SilenceCase{"NoiseEvery200msFor30s", 30000, 200, "garbled readings"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// GPS and sounder on; the instrument falls silent and the line brings one byte every 3 s, 0x55 or
// 0x00 (each zero length word a sentence that did not come): Stop ends the survey within 15 s.
TEST_F(PaceTest, StopEndsInTimeWhileALengthWordTrickles)
{
    for (const char trickle : {'\x55', '\x00'}) {
        SCOPED_TRACE(int(trickle));
        DropWindow();
        serve();
        SurveySetup s;
        s.RemoteTime = 50;
        TMainFrm& w = start(s, 90000);
        noise.disconnect();
        QObject::connect(&noise, &QTimer::timeout, [this, trickle] { instrument->SendNow(QByteArray(1, trickle)); });
        QElapsedTimer stopped, trickling;
        run({startWith(dir.File(trickle ? "trickle-55" : "trickle-00")),
             {[this] { return cycles() >= 3; }, [&] {
                  instrument->AddFault({TFaultKind::Silence, TPoint::Any, 0, -1});
                  noise.start(3000);
                  trickling.start();
              }},
             {[&] { return trickling.isValid() && trickling.elapsed() >= 4000; }, [&] {
                  stopped.start();
                  w.Action4->trigger();
              }}});
        powerOn();
        noise.stop();
        ASSERT_TRUE(stopped.isValid());
        EXPECT_LT(stopped.elapsed(), 15000);
    }
}

// The window stands still 20 s in a cycle's read (a dialog held open): that is no pace of the
// instrument's, and a Stop on a line that falls silent after it ends in the time the
// instrument's own pace gives (1.6 s: a Stop waits 5.6 s for the cycle, then 4 s for the
// prompt), well before the quiet bound of our model (15.5 s).
TEST_F(PaceTest, AWindowStandingStillDoesNotStretchALaterStop)
{
    TInstrumentSetup setup;
    setup.RealTime = true;
    serve(setup);
    SurveySetup s;
    s.RemoteTime = 80;
    TMainFrm& w = start(s, 120000);
    QElapsedTimer stopped;
    run({startWith(dir.File("still")),
         // The instrument has taken the trigger: the window is in the cycle's read.
         {[this] { return cycles() >= 3; }, [] { std::this_thread::sleep_for(std::chrono::seconds(20)); }},
         {[this] { return cycles() >= 5; }, [&] {
              instrument->AddFault({TFaultKind::Silence, TPoint::Any, 0, -1});
              stopped.start();
              w.Action4->trigger();
          }}});
    powerOn();
    ASSERT_TRUE(stopped.isValid());
    EXPECT_LT(stopped.elapsed(), 14000);
}

// Stop is given during the timeout signal of a cycle whose GPS sentence did not come, and the
// window then stands still a few seconds: the instrument sent the cycle whole meanwhile, and it
// is stored.
TEST_F(PaceTest, AStopInAGpsTimeoutCycleStoresThatCycle)
{
    constexpr int Silent = 3;
    TInstrumentSetup setup;
    setup.RealTime = true;
    serve(setup);
    instrument->AddFault({TFaultKind::SilentGps, TPoint::Gps, 0, 1, Silent});
    TMainFrm& w = start({}, 60000);
    const QString base = dir.File("timeout");
    QString line;
    run({startWith(base), {[&] { return cycles() > Silent && !w.GpsDisconnectLbl->isHidden(); }, [&] {
                               w.Action4->trigger();
                               std::this_thread::sleep_for(std::chrono::seconds(6));
                           }}});
    powerOn();
    line = w.MainGB->text();
    EXPECT_EQ(instrument->Cycles(), Silent + 1);
    std::vector<int> readings;
    for (const StoredCycle& c : storedCycles(base, true, instrument->Cycles()))
        readings.push_back(c.Readings);
    EXPECT_EQ(readings, (std::vector<int>{0, 1, 2, Silent}));
    EXPECT_FALSE(line.contains("lost")) << line.toStdString();
}
