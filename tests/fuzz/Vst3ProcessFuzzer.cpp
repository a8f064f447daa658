// libFuzzer target: the VST3 wrapper's processing, driven as a host that breaks the rules would drive
// it: process setups at any sample rate and maximum block size, bus arrangements changed after a
// deactivation with no activation after them, then blocks of any length (longer than the maximum as
// well), in buffers of exactly that length, whose buses may contradict themselves.
//
// The target has the (patched) VST3 wrapper compiled in, as the plug-in binary has, and drives it only
// through its VST3 entry point and interfaces. Besides the sanitizers' own checks (every block's
// buffers are allocated at its length, so AddressSanitizer sees any access past them), a setup must be
// accepted exactly when its rate is within 1 kHz .. 10 MHz, a new arrangement must be accepted, a block
// of another sample size than the setup's must be refused with its outputs untouched (whatever else is
// wrong with it), a block whose buses contradict themselves must be refused with its reachable outputs
// silent, and every output sample must be finite.
//
// An input is read as: a rate byte (an index into sampleRates, or 255 for the next eight bytes as a
// double), the maximum block size (four bytes, little-endian, signed), a setup byte, then for each block
// two bytes of length (little-endian, at most 16384) and a block byte.
// - The setup byte's lowest bit asks for 64-bit samples; bits 1-2 pick an arrangement (0: none, 1: mono,
//   2: 5.1, 3: 7.1.2) that is set, both ways, after the component has been activated and deactivated
//   again, and is processed without a new activation.
// - The block byte's lowest bit gives the block the other sample size; bits 1-4 pick a fault in the
//   block's buses (see BusFault; values past the last fault are none); bit 5 makes a block of the other
//   size carry buffers of the setup's size all the same (a host that says one size and hands over the
//   other), so that reading or writing them at the size the block says runs past them.

#include "Vst3ComponentEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace Steinberg;

namespace
{
void failed (const char* what, int line)
{
    std::fprintf (stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}

#define check(condition) ((condition) ? (void) 0 : failed (#condition, __LINE__))

const double sampleRates[] = { 48000.0,
                               44100.0,
                               8000.0,
                               1000.0,
                               192000.0,
                               1.0e7,
                               0.0,
                               -0.0,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1e-300,
                               5e-324,
                               0.5,
                               2.66,
                               999.999,
                               1e300,
                               -48000.0 };

constexpr int maxBlockLength = 16384;
constexpr int maxBlocks = 8;

struct Arrangement
{
    Vst::SpeakerArrangement arrangement;
    int numChannels;
};

// Index 0 is the component's own arrangement (stereo), which every input starts from.
const Arrangement arrangements[] = { { Vst::SpeakerArr::kStereo, 2 },
                                     { Vst::SpeakerArr::kMono, 1 },
                                     { Vst::SpeakerArr::k51, 6 },
                                     { Vst::SpeakerArr::k71_2, 10 } };

/** What is wrong with a block's buses. */
enum class BusFault
{
    none,
    noInputArray,      // one input bus, and no array of buses
    negativeOutputBus, // an output bus of -1 channels
    noChannelArray,    // an output bus of 2 channels with no channel array (JUCE: fewer buses)
    noOutputArray,     // one output bus, and no array of buses
    moreBuses,         // three buses each way, more than the component has (JUCE: silence)
    negativeBusCount,  // -1 input buses
    negativeInputBus,  // an input bus of -5 channels
    bigOutputBus,      // an output bus of 64 channels, with the arrangement's channel pointers only
    bigInputBus        // an input bus of 64 channels, with the arrangement's channel pointers only
};

constexpr int numBusFaults = 10;

bool contradicts (BusFault fault)
{
    return fault == BusFault::noInputArray || fault == BusFault::negativeOutputBus ||
           fault == BusFault::noOutputArray || fault == BusFault::negativeBusCount ||
           fault == BusFault::negativeInputBus || fault == BusFault::bigOutputBus ||
           fault == BusFault::bigInputBus;
}

struct Reader
{
    const std::uint8_t* next;
    size_t left;

    bool has (size_t n) const { return left >= n; }

    std::uint64_t take (size_t n)
    {
        std::uint64_t value = 0;
        for (size_t i = 0; i < n && left > 0; ++i, --left)
            value |= (std::uint64_t) *next++ << (8 * i);
        return value;
    }
};

struct Component
{
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    int numInputs = 0, numOutputs = 0;
    bool canDoDoubles = false;
    Vst::SymbolicSampleSizes sampleSize = Vst::kSample32; // of the setup the component holds
};

Component& theComponent()
{
    // One component for the whole run, set up again for every input, as a host keeps one through a
    // session and changes its setup.
    static Component c = []
    {
        Component made;
        made.component = createInitialisedComponent();
        check (made.component != nullptr);
        check (made.component->queryInterface (Vst::IAudioProcessor::iid,
                                               reinterpret_cast<void**> (&made.processor)) == kResultOk);

        Vst::BusInfo bus{};
        check (made.component->getBusInfo (Vst::kAudio, Vst::kInput, 0, bus) == kResultOk);
        made.numInputs = bus.channelCount;
        check (made.component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, bus) == kResultOk);
        made.numOutputs = bus.channelCount;
        made.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        made.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        made.canDoDoubles = made.processor->canProcessSampleSize (Vst::kSample64) == kResultTrue;
        return made;
    }();

    return c;
}

/** One block in buffers of exactly `length` samples of type T per channel (channel pointer arrays of
    exactly the arrangement's channels), with buses as `fault` has them. The block says its samples are
    of `blockSize`: the other size than the setup's when `otherSize`. */
template <typename T>
void processBlock (Component& c, int length, bool otherSize, Vst::SymbolicSampleSizes blockSize,
                   BusFault fault, juce::Random& random)
{
    std::vector<std::vector<T>> inputs ((size_t) c.numInputs, std::vector<T> ((size_t) length));
    std::vector<std::vector<T>> outputs ((size_t) c.numOutputs, std::vector<T> ((size_t) length, (T) 7));
    std::vector<T*> inputPointers, outputPointers;

    for (auto& channel : inputs)
    {
        for (auto& sample : channel)
            sample = (T) (random.nextFloat() - 0.5f);
        inputPointers.push_back (channel.data());
    }
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    // The first bus each way holds the buffers; the others (for BusFault::moreBuses) share them.
    Vst::AudioBusBuffers in[3]{}, out[3]{};

    for (int b = 0; b < 3; ++b)
    {
        in[b].numChannels = c.numInputs;
        out[b].numChannels = c.numOutputs;

        if constexpr (std::is_same_v<T, float>)
        {
            in[b].channelBuffers32 = inputPointers.data();
            out[b].channelBuffers32 = outputPointers.data();
        }
        else
        {
            in[b].channelBuffers64 = inputPointers.data();
            out[b].channelBuffers64 = outputPointers.data();
        }
    }

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = blockSize;
    data.numSamples = length;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = in;
    data.outputs = out;

    bool outputsReachable = true;

    switch (fault)
    {
        case BusFault::none:
            break;
        case BusFault::noInputArray:
            data.inputs = nullptr;
            break;
        case BusFault::negativeOutputBus:
            out[0].numChannels = -1;
            outputsReachable = false;
            break;
        case BusFault::noChannelArray:
            out[0].channelBuffers32 = nullptr;
            out[0].channelBuffers64 = nullptr;
            outputsReachable = false;
            break;
        case BusFault::noOutputArray:
            data.outputs = nullptr;
            outputsReachable = false;
            break;
        case BusFault::moreBuses:
            data.numInputs = data.numOutputs = 3;
            break;
        case BusFault::negativeBusCount:
            data.numInputs = -1;
            break;
        case BusFault::negativeInputBus:
            in[0].numChannels = -5;
            break;
        case BusFault::bigOutputBus:
            out[0].numChannels = 64;
            break;
        case BusFault::bigInputBus:
            in[0].numChannels = 64;
            break;
    }

    const auto result = c.processor->process (data);

    if (otherSize)
    {
        // Refused before anything reads or writes the buffers, whatever else is wrong with the block.
        check (result == kResultFalse);

        for (const auto& channel : outputs)
            for (const auto sample : channel)
                check (sample == (T) 7);

        return;
    }

    if (contradicts (fault))
    {
        check (result == kInvalidArgument);

        if (outputsReachable && length > 0)
            for (const auto& channel : outputs)
                for (const auto sample : channel)
                    check (sample == (T) 0);

        return;
    }

    check (result == kResultOk);

    if (outputsReachable)
        for (const auto& channel : outputs)
            for (const auto sample : channel)
                check (std::isfinite (sample));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    auto& c = theComponent();
    Reader input{ bytes, size };

    const auto rateIndex = (size_t) input.take (1);
    double rate = 48000.0;
    if (rateIndex < std::size (sampleRates))
        rate = sampleRates[rateIndex];
    else if (rateIndex == 255)
    {
        const auto word = input.take (8);
        std::memcpy (&rate, &word, sizeof (rate));
    }

    const auto maximum = (int32) (std::uint32_t) input.take (4);
    const auto setupByte = input.take (1);
    const bool doubles = (setupByte & 1) != 0 && c.canDoDoubles;
    const auto arrangementIndex = (size_t) ((setupByte >> 1) & 3);

    // Every input starts from the component's own arrangement.
    c.component->setActive (false);
    auto arrangement = arrangements[0].arrangement;
    check (c.processor->setBusArrangements (&arrangement, 1, &arrangement, 1) == kResultTrue);
    c.numInputs = c.numOutputs = arrangements[0].numChannels;

    Vst::ProcessSetup setup{ Vst::kRealtime, doubles ? Vst::kSample64 : Vst::kSample32, maximum, rate };
    const auto accepted = c.processor->setupProcessing (setup) == kResultTrue;
    check (accepted == (rate >= 1000.0 && rate <= 1.0e7));
    if (accepted)
        c.sampleSize = doubles ? Vst::kSample64 : Vst::kSample32;
    c.component->setActive (true);

    if (arrangementIndex != 0)
    {
        // Arranged anew after a deactivation, and processed with no new activation.
        c.component->setActive (false);
        arrangement = arrangements[arrangementIndex].arrangement;
        check (c.processor->setBusArrangements (&arrangement, 1, &arrangement, 1) == kResultTrue);
        c.numInputs = c.numOutputs = arrangements[arrangementIndex].numChannels;
    }

    c.processor->setProcessing (true);

    juce::Random random (1);

    for (int block = 0; block < maxBlocks && input.has (3); ++block)
    {
        const auto length = (int) (input.take (2) % (maxBlockLength + 1));
        const auto blockByte = input.take (1);
        const bool otherSize = (blockByte & 1) != 0;
        const auto faultIndex = (int) ((blockByte >> 1) & 15);
        const auto fault = faultIndex < numBusFaults ? (BusFault) faultIndex : BusFault::none;
        const bool setupSizeBuffers = (blockByte & 32) != 0;
        const bool saysDoubles = (c.sampleSize == Vst::kSample64) != otherSize;
        const auto blockSize = saysDoubles ? Vst::kSample64 : Vst::kSample32;
        const bool asDoubles = otherSize && setupSizeBuffers ? c.sampleSize == Vst::kSample64 : saysDoubles;

        if (asDoubles)
            processBlock<double> (c, length, otherSize, blockSize, fault, random);
        else
            processBlock<float> (c, length, otherSize, blockSize, fault, random);
    }

    c.processor->setProcessing (false);
    return 0;
}
