#include "CycleReading.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Acquisition {

namespace {

// How long one poll of the link may wait: the window's events are handled between polls.
constexpr int PollMs = 20;
// The workspace's reading places (blocks 1 to 8) lie below the electrode coordinates.
constexpr int ReadingsEnd = 124;

struct Block {
    uint64_t Values;
    int First;
    int CurrentAt; // -1: an IP block, without a current
};

// Blocks 1 to 8 in the order they come: per cable set V+ with I+, IP+, V- with I-, IP-.
template <typename F> void forEachBlock(const CycleShape& shape, F&& f)
{
    const uint64_t n = shape.Channels;
    const auto set = [&](int potentials, int current, int ipFirst) {
        f(Block{n + 1, potentials, current});
        if (shape.Ip)
            f(Block{n, ipFirst, -1});
        f(Block{n + 1, potentials + 11, current + 11});
        if (shape.Ip)
            f(Block{n, ipFirst + 10, -1});
    };
    set(0, 10, 84);
    if (shape.SecondSet)
        set(42, 52, 104);
}

} // namespace

int64_t ModelledCycleMs(const CycleShape& shape)
{
    const int64_t pulse = 10 * int64_t(shape.PulseTime) * (shape.Ip ? 2 : 1) + 10 * int64_t(shape.PulseDelay);
    return (shape.SecondSet ? 2 : 1) * 2 * pulse;
}

int64_t CycleQuietMs(const CycleShape& shape, int64_t paceMs)
{
    return std::max(10000 + 3 * ModelledCycleMs(shape), paceMs + std::max<int64_t>(10000, paceMs / 2));
}

namespace {

// Four byte times (ten bits each) at the line's speed, rounded up.
int64_t fourByteTimesMs(const LineTiming& line)
{
    const int64_t bd = line.SpeedBd > 0 ? line.SpeedBd : 9600;
    return (40000 + bd - 1) / bd;
}

} // namespace

int64_t SettleMs(const LineTiming& line) { return 1 + fourByteTimesMs(line) + 2 * int64_t(line.AdapterLatencyMs); }

int64_t BlockSpanMs(const LineTiming& line, uint64_t bytes)
{
    const int64_t bd = line.SpeedBd > 0 ? line.SpeedBd : 9600;
    const int64_t lineMs = static_cast<int64_t>(bytes) * (10000 / bd + 1 + std::max(0, line.ByteDelayMs));
    return BurstAllowanceMs + lineMs + SettleMs(line);
}

void CyclePace::Add(int64_t ms)
{
    // An instrument that answers at once still has shown a pace.
    recent_[next_ % Kept] = std::max<int64_t>(ms, 1);
    ++next_;
}

int64_t CyclePace::Ms() const { return *std::max_element(recent_.begin(), recent_.end()); }

int ReadingPlace(uint64_t i, uint64_t values, int first, int currentAt)
{
    if (currentAt >= 0 && i + 1 == values)
        return currentAt;
    if (i < 10)
        return first + static_cast<int>(i);
    return -1;
}

bool StopPromptWaitOver(int64_t sinceStopMs, int64_t quietMs)
{
    return quietMs >= StopQuietMs || sinceStopMs >= StopPromptMs;
}

CycleReader::CycleReader(CycleByteSource& source, const CycleShape& shape, int64_t shownPaceMs)
    : source_(source), shape_(shape), triggeredAt_(source.NowMs()), shownPaceMs_(shownPaceMs),
      heardAt_(triggeredAt_), sentencesLeft_((shape.Gps ? 1 : 0) + (shape.Sounder ? 1 : 0))
{
}

int64_t CycleReader::ExpectedCycleMs() const
{
    return std::min(shownPaceMs_ > 0 ? shownPaceMs_ : ModelledCycleMs(shape_), MaxModelledPaceMs);
}

bool CycleReader::stopWaitOver(int64_t now) const
{
    // A stop lets the cycle under way finish as the instrument paces it, but neither a cut line
    // nor noise holds it longer.
    return source_.StopRequested() && now - triggeredAt_ >= ExpectedCycleMs() + StopMarginMs;
}

bool CycleReader::quietTooLong(int64_t now) const
{
    return now - heardAt_ >= CycleQuietMs(shape_, shownPaceMs_) || stopWaitOver(now);
}

void CycleReader::lose(Lost how, CycleLoss loss)
{
    lost_ = how;
    if (loss == CycleLoss::NoAnswer && how == Lost::Quiet)
        throw CycleGivenUp();
    throw CycleUnreadable(loss);
}

uint8_t CycleReader::byte()
{
    for (;;) {
        const int b = source_.Read(PollMs);
        const int64_t now = source_.NowMs();
        if (b >= 0 && !stopWaitOver(now)) {
            heardAt_ = now;
            if (readingsLeft_ > 0)
                --readingsLeft_;
            return static_cast<uint8_t>(b);
        }
        if (quietTooLong(now))
            lose(Lost::Quiet, CycleLoss::NoAnswer);
    }
}

void CycleReader::bytes(uint8_t* out, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t b = byte();
        if (out)
            out[i] = b;
    }
}

bool CycleReader::lengthWord(int32_t& length, bool& none)
{
    uint8_t word[4];
    none = true;
    for (uint8_t& b : word) {
        const int64_t from = source_.NowMs();
        int got = -1;
        while (got < 0 && source_.NowMs() - from < SentenceByteMs) {
            got = source_.Read(PollMs);
            // A line that brings a byte now and then must not hold a stop for seconds a byte.
            if (stopWaitOver(source_.NowMs()))
                lose(Lost::Quiet, CycleLoss::NoAnswer);
        }
        if (got < 0)
            return false;
        heardAt_ = source_.NowMs();
        none = false;
        b = static_cast<uint8_t>(got);
    }
    length = static_cast<int32_t>(uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
                                  uint32_t(word[3]) << 24);
    return true;
}

bool CycleReader::nextLength(int32_t& length)
{
    if (sentencesLeft_ == 0 || countLost_)
        return false;
    --sentencesLeft_;
    bool none = false;
    const bool whole = lengthWord(length, none);
    if (whole && length >= 0 && length <= MaxSentenceLength)
        return true;
    lengthLoss_ = !whole && none ? CycleLoss::NoAnswer : CycleLoss::GarbledSentence;
    // Whatever follows cannot be counted: a length that never came whole, or noise.
    countLost_ = true;
    return false;
}

int32_t CycleReader::ReadSentence(char* buffer)
{
    buffer[0] = 0;
    int32_t length = 0;
    // A length of 0: the instrument had no sentence, and the rest of the cycle follows as usual.
    if (!nextLength(length) || length == 0)
        return 0;
    bytes(reinterpret_cast<uint8_t*>(buffer), static_cast<uint64_t>(length));
    buffer[length] = 0;
    return length;
}

void CycleReader::ReadReadings(WorkspaceArray& workspace)
{
    int32_t length = 0;
    while (nextLength(length))
        bytes(nullptr, static_cast<uint64_t>(length));
    if (countLost_)
        lose(Lost::Uncountable, lengthLoss_);
    std::array<float, ReadingsEnd> staged;
    std::copy_n(workspace.begin(), ReadingsEnd, staged.begin());
    readingsLeft_ = 0;
    forEachBlock(shape_, [&](const Block& block) { readingsLeft_ += static_cast<int64_t>(4 * block.Values); });
    readingsTotal_ = readingsLeft_;
    forEachBlock(shape_, [&](const Block& block) {
        const int64_t span = BlockSpanMs(shape_.Line, 4 * block.Values);
        int64_t firstAt = -1;
        ReadReadingBlock(staged.data(), block.Values, block.First, block.CurrentAt, [&](uint8_t* b) {
            for (int k = 0; k < 4; ++k) {
                b[k] = byte();
                if (firstAt < 0)
                    firstAt = heardAt_; // the block's first byte may come at any time after the pulses
                else if (heardAt_ - firstAt > span)
                    lose(Lost::NoBurst, CycleLoss::GarbledReadings);
            }
        });
    });
    const int64_t lastReadingAt = heardAt_;
    // The cycle sent more than its readings: bytes that were none took some of their places, and
    // which ones cannot be told.
    if (!settled())
        lose(Lost::BeyondReadings, CycleLoss::GarbledReadings);
    if (!shape_.SecondSet) {
        std::fill(staged.begin() + 42, staged.begin() + 84, 0.0f);
        std::fill(staged.begin() + 104, staged.begin() + 124, 0.0f);
    }
    std::copy(staged.begin(), staged.end(), workspace.begin());
    wholeAt_ = lastReadingAt;
}

bool CycleReader::settled()
{
    const int64_t settle = SettleMs(shape_.Line);
    const int64_t from = source_.NowMs();
    for (;;) {
        const int64_t left = settle - (source_.NowMs() - from);
        if (left <= 0)
            return true;
        if (source_.Read(static_cast<int>(std::min<int64_t>(left, PollMs))) >= 0) {
            heardAt_ = source_.NowMs();
            return false;
        }
    }
}

int64_t CycleReader::DrainRest()
{
    // How long after its trigger the lost cycle's bytes may still come: as long as the shown
    // pace says (bytes before the readings, a garbled length, a cut), and, before the survey has
    // shown one or when none of the readings came, as late as an instrument may answer: the
    // instrument may be slower than our model or than it was, and its answer must not meet the
    // next trigger.
    int64_t awaited = shownPaceMs_ > 0 ? shownPaceMs_ : LateAnswerMs;
    if (lost_ == Lost::BeyondReadings)
        awaited = shownPaceMs_;
    else if (lost_ == Lost::Quiet && readingsTotal_ > 0 && readingsLeft_ == readingsTotal_)
        awaited = std::max(awaited, LateAnswerMs);
    const int64_t until = triggeredAt_ + awaited;
    // Noise never falls quiet: the drain ends all the same, so that the survey goes on.
    const int64_t cap = until + CycleQuietMs(shape_, shownPaceMs_);
    const int64_t owed = lost_ == Lost::Quiet ? readingsLeft_ : -1;
    int64_t got = 0;
    int64_t answeredAt = 0;
    while (!source_.StopRequested()) {
        const int b = source_.Read(PollMs);
        const int64_t now = source_.NowMs();
        if (b >= 0) {
            heardAt_ = now;
            if (++got == owed)
                answeredAt = now;
        }
        const bool quiet = now - heardAt_ >= DrainQuietMs;
        if (quiet && (answeredAt > 0 || now - until >= DrainQuietMs))
            break;
        if (now >= cap)
            break;
    }
    source_.Clear();
    // Only an answer that ended the cycle's bytes shows its pace: more after it is noise.
    return answeredAt > 0 && got == owed ? answeredAt - triggeredAt_ : 0;
}

} // namespace Acquisition
