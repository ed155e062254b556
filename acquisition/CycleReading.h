#pragma once
#include "acquisition/Geometry.h"
#include "acquisition/SurveyTrack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// The reading of one acquisition cycle, kept apart from the window so that it can be checked on
// its own against any byte source. After its trigger the instrument sends, in this order, the
// GPS sentence and the sounder sentence that the mode byte asks for (each a 32-bit length word,
// then that many bytes) and then the cycle's reading blocks, which come once its pulses are
// over; then nothing until the next trigger. The window, after the trigger:
//   CycleReader reader(source, shape, Survey.Pace.Ms())
//   each sentence the cycle reads       L = reader.ReadSentence(SentenceBuffer), 0: a timeout
//   then                                reader.ReadReadings(Workspace); Pace.Add(WholeCycleMs())
//   on CycleGivenUp (either call)       say the loss; late = reader.DrainRest();
//                                       Pace.Add(late) when late > 0
// A sentence that timed out with a length of 0 (the receiver or the sounder said nothing) leaves
// the rest countable: ReadReadings drops the sentences the window did not read and takes the
// cycle's own readings. A length word that cannot be counted on, a reading block whose bytes
// come further apart than the line can explain (noise on a silent line), or a byte after the
// readings (the cycle sent more than it should: its readings are shifted by bytes that are no
// reading) leaves nothing of the cycle that can be told apart: CycleUnreadable is thrown and the
// workspace keeps what it had, which belongs to no record of this cycle. A read that hears
// nothing for the quiet bound gives the cycle up (CycleGivenUp); while a stop is asked for, so
// does any read once the cycle has had its expected time and StopMarginMs, whatever the line
// sends. DrainRest then takes off the line what the lost cycle may still send, so that no byte
// of it is ever taken for a later cycle's.
//
// Every time here is on the source's clock, which runs only while the line is waited on: the
// time the window stands still (a dialog held open, the timeout signal's beeps) is the window's,
// not the instrument's, and stretches neither the pace nor any bound.
namespace Acquisition {

// What the link between the instrument and us adds to the time between two bytes that the
// instrument sends in one burst.
struct LineTiming {
    int32_t SpeedBd = 9600;
    int32_t ByteDelayMs = 0;      // the link's byte delay
    int32_t AdapterLatencyMs = 0; // how long an adapter (USB, Bluetooth) may hold bytes it received
};
// After its last reading byte the line stays quiet this long, or the cycle sent more than its
// readings: a byte of the same burst comes within a few byte times (a serial port's receive
// queue hands bytes on after four byte times of quiet) and the adapter's latency, twice over.
int64_t SettleMs(const LineTiming& line);
// A reading block comes as one burst: its `bytes` come within this of its first byte, or some
// of them are no reading (a stray byte before a late burst, noise on a silent line). Ample for
// the line's speed, its byte delay and its adapter, and a host's scheduling.
int64_t BlockSpanMs(const LineTiming& line, uint64_t bytes);
// What a block's span allows beyond the line's own time: a radio link that holds a frame back,
// a host busy for a moment. Noise that trickles a byte every few tens of ms still spans more.
inline constexpr int64_t BurstAllowanceMs = 1000;

// What the instrument sends after a trigger, as it was programmed.
struct CycleShape {
    bool Gps = false;         // a GPS sentence is relayed
    bool Sounder = false;     // a sounder sentence is relayed
    uint32_t Channels = 10;   // N, the status block's first word: N + 1 values a potential block
    bool Ip = false;          // IP blocks follow the potential blocks
    bool SecondSet = false;   // the switch unit's blocks 5 to 8 follow
    uint16_t PulseTime = 15;  // units of 10 ms
    uint16_t PulseDelay = 0;  // the parameter block's delay, taken as 10 ms units before each pulse
    LineTiming Line;          // what the link adds between two bytes of one burst
};

// Our model of what a cycle lasts: a positive and a negative pulse per cable set, each with its
// delay, and with IP the decay after it, taken as long as the pulse.
int64_t ModelledCycleMs(const CycleShape& shape);
// How long the instrument may stay quiet within a cycle before the cycle is given up: ample, as
// giving up matters only when the line is truly cut. Our model is a guess of the instrument's
// timing; once the survey has shown its pace (`paceMs`), the bound covers that pace too.
int64_t CycleQuietMs(const CycleShape& shape, int64_t paceMs = 0);
// An instrument may answer its trigger this late (a switch unit, stacking, a slow meter). Until
// the survey has shown its pace, whatever a lost cycle may still send is awaited this long after
// its trigger, so that a late answer is never taken for the next cycle's, and its end shows the
// pace.
inline constexpr int64_t LateAnswerMs = 60000;

// The instrument's pace as the survey has seen it: the longest of its last few answered cycles,
// from the trigger to the last reading byte. One odd cycle is forgotten after a few more.
class CyclePace {
public:
    void Reset() { *this = CyclePace{}; }
    void Add(int64_t ms);
    // 0 until the first answered cycle.
    int64_t Ms() const;

private:
    static constexpr size_t Kept = 5;
    std::array<int64_t, Kept> recent_{};
    size_t next_ = 0;
};
// While a stop is asked for, the instrument's prompt is awaited until it has been quiet this
// long, and never longer than StopPromptMs whatever the line sends.
inline constexpr int64_t StopQuietMs = 4000;
inline constexpr int64_t StopPromptMs = 8000;
// Whether the prompt wait of a stop is over, `sinceStopMs` after the stop was seen and `quietMs`
// after the last byte.
bool StopPromptWaitOver(int64_t sinceStopMs, int64_t quietMs);
// A stop waits for the cycle under way this long beyond the time it is expected to last.
inline constexpr int64_t StopMarginMs = 4000;
// Until the survey has shown its pace, the model stands for it. A stop's wait takes either as
// bounded by this, so that it never waits much more than a minute whatever the parameters say
// or however long a cycle once took (the survey stands still while a dialog opened during a
// read is up).
inline constexpr int64_t MaxModelledPaceMs = 56000;
// A lost cycle has sent its last bytes once the line has been quiet this long after the time
// its answer is awaited to (the shown pace, or LateAnswerMs), and after its last byte.
inline constexpr int64_t DrainQuietMs = 1500;
// Each byte of a sentence's length word comes within this, or the sentence timed out.
inline constexpr int SentenceByteMs = 3500;

// The place in the workspace of value i of a reading block of `values` values: its last value is
// the cable set's current when `currentAt` names its place, its first ten others go from `first`
// on; -1 for a value the map has no place for.
int ReadingPlace(uint64_t i, uint64_t values, int first, int currentAt);

// Reads a reading block of `values` values, each from four bytes that `next4` fills, into the
// workspace places of the map. The block's ten places are cleared first: an instrument with
// fewer than ten channels leaves some unsent, and they hold nothing of another cycle.
template <typename Next4>
void ReadReadingBlock(float* workspace, uint64_t values, int first, int currentAt, Next4&& next4)
{
    std::fill_n(workspace + first, 10, 0.0f);
    for (uint64_t i = 0; i < values; ++i) {
        uint8_t b[4];
        next4(b);
        float v;
        std::memcpy(&v, b, 4);
        const int place = ReadingPlace(i, values, first, currentAt);
        if (place >= 0)
            workspace[place] = v;
    }
}

// The link as the cycle reads it.
class CycleByteSource {
public:
    virtual ~CycleByteSource() = default;
    // The next byte received, or -1 when none came within waitMs. Throws when the link is gone.
    virtual int Read(int waitMs) = 0;
    // The cycle's clock, in ms: steady, and running only while Read waits on the line, so
    // that the time the window stands still is not counted as the instrument's.
    virtual int64_t NowMs() const = 0;
    virtual bool StopRequested() const = 0;
    // Drops what the link holds, both ways.
    virtual void Clear() = 0;
};

// Why a cycle was lost, as the connection line says it.
enum class CycleLoss {
    NoAnswer,        // the instrument stopped answering, or no byte of a length word came
    GarbledSentence, // a length word came that cannot be counted on
    GarbledReadings, // more came than the readings: they are shifted by bytes that are no reading
};

class CycleGivenUp : public std::runtime_error {
public:
    CycleGivenUp() : CycleGivenUp("the instrument stopped answering in a cycle", CycleLoss::NoAnswer) {}
    const CycleLoss Loss;

protected:
    CycleGivenUp(const char* what, CycleLoss loss) : std::runtime_error(what), Loss(loss) {}
};

// The cycle's readings cannot be told apart from the rest of what came: the cycle is lost.
class CycleUnreadable : public CycleGivenUp {
public:
    explicit CycleUnreadable(CycleLoss loss) : CycleGivenUp(what(loss), loss) {}

private:
    static const char* what(CycleLoss loss)
    {
        switch (loss) {
        case CycleLoss::NoAnswer: return "no sentence length came in a cycle";
        case CycleLoss::GarbledSentence: return "a sentence length was garbled in a cycle";
        case CycleLoss::GarbledReadings: return "more than the readings came in a cycle";
        }
        return "";
    }
};

class CycleReader {
public:
    // Made right after the trigger: the cycle's time counts from here. `shownPaceMs`: the
    // survey's pace so far, 0 before its first answered cycle.
    CycleReader(CycleByteSource& source, const CycleShape& shape, int64_t shownPaceMs = 0);
    const CycleShape& Shape() const { return shape_; }
    // How long the cycle is expected to last: the shown pace, else the model, bounded by
    // MaxModelledPaceMs.
    int64_t ExpectedCycleMs() const;
    // After ReadReadings: the time from the trigger to the cycle's last reading byte (the
    // settle after it not counted).
    int64_t WholeCycleMs() const { return wholeAt_ - triggeredAt_; }

    // The next sentence of the cycle into `buffer` (at least MaxSentenceLength + 1 bytes),
    // terminated after its length, which is returned; 0 when it timed out: its length word did
    // not come within SentenceByteMs a byte, or is outside 1 to MaxSentenceLength.
    int32_t ReadSentence(char* buffer);
    // The sentences not read, dropped, then the reading blocks, each read whole whatever N is;
    // the workspace gets the cycle's readings (the map's places of blocks 1 to 8; without the
    // switch unit the second set's places are cleared) only once the last block has come and
    // the line has stayed quiet SettleMs after it. After a length word that cannot be counted
    // on, a block that is no burst or a byte in the settle, CycleUnreadable is thrown.
    void ReadReadings(WorkspaceArray& workspace);
    // After either call threw CycleGivenUp: drops whatever the lost cycle still sends, then
    // clears the link. Gives the time from the trigger to the last byte of the cycle's answer
    // when the rest of its readings came whole after all (an instrument slower than the quiet
    // bound), else 0. Ends at once while a stop is asked for: the stop's prompt wait takes
    // what is left.
    int64_t DrainRest();

private:
    // How the cycle was lost, which says how long its rest may still come.
    enum class Lost { No, Quiet, Uncountable, NoBurst, BeyondReadings };

    // One byte; gives the cycle up once the instrument has been quiet too long.
    uint8_t byte();
    void bytes(uint8_t* out, uint64_t count);
    // The length word; false when it did not come within SentenceByteMs a byte (`none`: not
    // one of its bytes came). Gives the cycle up at a stop's bound.
    bool lengthWord(int32_t& length, bool& none);
    // The next sentence's length, 0 to MaxSentenceLength; false once no sentence is left or the
    // rest of the cycle can no longer be counted (which a length outside that range makes it).
    bool nextLength(int32_t& length);
    // The settle after the readings; false when a byte came in it.
    bool settled();
    bool quietTooLong(int64_t now) const;
    // A stop was asked for and the cycle under way has had its expected time and the margin.
    bool stopWaitOver(int64_t now) const;
    [[noreturn]] void lose(Lost how, CycleLoss loss);

    CycleByteSource& source_;
    const CycleShape shape_;
    const int64_t triggeredAt_;
    const int64_t shownPaceMs_;
    int64_t heardAt_;
    int64_t wholeAt_ = 0;
    int sentencesLeft_;
    bool countLost_ = false;  // a length word was taken that does not count the rest
    CycleLoss lengthLoss_ = CycleLoss::GarbledSentence; // ... and why
    Lost lost_ = Lost::No;
    // While the readings are read: the bytes the cycle still owes of all its readings, -1 before.
    int64_t readingsLeft_ = -1;
    int64_t readingsTotal_ = -1;
};

} // namespace Acquisition
