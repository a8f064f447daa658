// Factory programs, program names and the saved-state block of the processor.

#include "DamagedStateBlocks.h"
#include "FactoryProgramTable.h"
#include "FakeClock.h"
#include "ProcessorFixture.h"
#include "processor/QuellorAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The index-based parameter calls used throughout are deprecated in JUCE, so the warnings stay
// silenced until the end of the file.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

using namespace tolvmark;

namespace
{
//==============================================================================
// The clock the tests move by hand, so the early-change guard is tested without sleeping.
using testsupport::fakeClock;
using testsupport::fakeNow;

/** A processor built at fake time `constructedAt`, with the clock then moved past the guard. */
std::unique_ptr<QuellorAudioProcessor> makeProcessor (juce::uint32 constructedAt = 5000)
{
    // The processor is built at `constructedAt`, and the clock then moves 1000 ms on (5000 to 6000
    // by default). That is past the 200 ms guard, so program changes made by a test are applied.
    fakeNow = constructedAt;
    auto processor = testsupport::ProcessorFixture().clock (&fakeClock).make();
    fakeNow = constructedAt + 1000;
    return processor;
}

/** Records the setParameter calls that reach the processor, then stores as the processor does. */
struct RecordingProcessor : public QuellorAudioProcessor
{
    using QuellorAudioProcessor::QuellorAudioProcessor;

    // Records the index before delegating, so `calls` shows whether a program change or restore
    // went through setParameter at all.
    void setParameter (int index, float value) override
    {
        calls.push_back (index);
        QuellorAudioProcessor::setParameter (index, value);
    }

    std::vector<int> calls;
};

/** Collects the parameter changes a processor reports to its host. */
struct ChangeRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Keeps only the last value per index, so repeated reports for one parameter count once.
        changes[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> changes;
};

std::string stateOf (QuellorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // No separator between bytes, so two states compare as plain strings and a failure prints the
    // differing bytes.
    return juce::String::toHexString (block.getData(), (int) block.getSize(), 0).toStdString();
}

juce::MemoryBlock stateBlock (QuellorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

using testsupport::blockAround;
using testsupport::textOf;
const std::string& header = testsupport::stateHeader;

/** Program names and values in parameter index order 0..15 (not the record order of the program list),
    from the shared table. */
struct ExpectedProgram
{
    const char* name;
    const float* values; // 16, by parameter index
};

// Built once during static initialisation by pairing the name and value tables index by index,
// which needs both tables to hold at least ten entries.
const auto expectedPrograms = []
{
    std::array<ExpectedProgram, 10> programs{};
    for (size_t p = 0; p < programs.size(); ++p)
        programs[p] = { testdata::factoryProgramNames[p], testdata::factoryPrograms[p] };
    return programs;
}();

// The header followed by the element with every initial value and program 0, as
// getStateInformation writes it after construction.
const std::string initialStateText =
    header +
    "<Tolvmark predelay=\"0.0\" decay=\"0.5\" low=\"0.5\" high=\"1.0\" fhighcut2=\"0.75\" fhighcut3=\"0.75\" "
    "fmix=\"1.0\" bypass=\"0\" leftlevel=\"0.5\" rightlevel=\"0.5\" centerlevel=\"0.5\" leftslevel=\"0.5\" "
    "rightslevel=\"0.5\" surroundswitch=\"0\" oversampling=\"0.0\" use_classic=\"1\" curProgram=\"0\"/>";
} // namespace

//==============================================================================
TEST (FactoryPrograms, ListsTenNamedProgramsWithoutApplyingOneAtConstruction)
{
    auto processor = makeProcessor();

    EXPECT_EQ (processor->getNumPrograms(), 10);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    for (int p = 0; p < 10; ++p)
        EXPECT_EQ (processor->getProgramName (p), expectedPrograms[p].name) << p;

    EXPECT_EQ (processor->getProgramName (8), "Tavrick Hall");
    // Indexes outside the list give an empty name rather than failing.
    EXPECT_EQ (processor->getProgramName (10), "");
    EXPECT_EQ (processor->getProgramName (-1), "");

    // Program 0 has oversampling 0.75 and surround 0; construction leaves the initial values.
    EXPECT_EQ (processor->getParameter (kOversampling), 0.0f);
    EXPECT_EQ (processor->getParameter (kPredelay), 0.0f);
}

TEST (FactoryPrograms, ProgramFourStoresItsValuesAsOneChange)
{
    fakeNow = 100;
    auto recording = std::make_unique<RecordingProcessor> (&fakeClock); // far too large for the stack
    auto& processor = *recording;
    // The change comes 300 ms after construction at 100, past the 200 ms guard.
    fakeNow = 400;

    processor.setCurrentProgram (4);

    EXPECT_EQ (processor.getCurrentProgram(), 4);
    EXPECT_EQ (processor.getParameter (kUseClassic), 0.0f);
    EXPECT_EQ (processor.getParameter (kSurroundSwitch), 0.0f);
    EXPECT_EQ (processor.getParameter (kOversampling), 0.5f);
    EXPECT_EQ (processor.getParameterText (kOversampling), "3 x");
    EXPECT_EQ (processor.getParameter (kMix), 0.6f);
    EXPECT_EQ (processor.getParameter (kPredelay), 0.2f);

    // The values are stored together under the callback lock, not by one setParameter call each (each
    // of which would let a block run in between).
    EXPECT_TRUE (processor.calls.empty());
}

TEST (FactoryPrograms, EveryProgramStoresItsTableValuesByParameterIndex)
{
    auto processor = makeProcessor();

    // Start from values no program has, so every store is seen.
    for (int p = 9; p >= 0; --p)
    {
        for (int i = 0; i < kNumParameters; ++i)
            processor->setParameter (i, isFlagParameter (i) ? 1.0f - expectedPrograms[p].values[i] : 0.123f);

        processor->setCurrentProgram (p);
        EXPECT_EQ (processor->getCurrentProgram(), p);

        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_EQ (processor->getParameter (i), expectedPrograms[p].values[i])
                << "program " << p << " index " << i;
    }
}

TEST (FactoryPrograms, IndexesOutsideTheListChangeNothing)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram (3);
    processor->setParameter (kDecay, 0.9f);
    // Snapshot taken after program 3 and one edit; every bad index below must leave exactly these
    // bytes.
    const auto before = stateOf (*processor);

    // Just past either end, far past, and the most negative int.
    for (const int index : { 10, -1, 11, 1000, std::numeric_limits<int>::min() })
    {
        EXPECT_FALSE (processor->restoreProgram (index)) << index;
        processor->setCurrentProgram (index);
        EXPECT_EQ (processor->getCurrentProgram(), 3) << index;
        EXPECT_EQ (stateOf (*processor), before) << index;
    }
}

TEST (FactoryPrograms, ChangesWithinTwoHundredMillisecondsOfConstructionAreIgnored)
{
    // The second case wraps the 32-bit millisecond counter between construction and the change.
    for (const juce::uint32 constructedAt : { 1000u, 0xffffff80u })
    {
        // The second run starts 128 below the 32-bit wrap, so constructedAt + 199 becomes 0x47 and
        // + 200 becomes 0x48. The guard must therefore measure elapsed time with unsigned
        // subtraction rather than by comparing timestamps.
        fakeNow = constructedAt;
        auto instance = std::make_unique<QuellorAudioProcessor> (&fakeClock);
        auto& processor = *instance;

        fakeNow = constructedAt + 199;
        processor.setCurrentProgram (4);
        EXPECT_FALSE (processor.restoreProgram (4)) << "an ignored change is reported as one";
        EXPECT_EQ (processor.getCurrentProgram(), 0) << constructedAt;
        EXPECT_EQ (processor.getParameter (kUseClassic), 1.0f) << constructedAt;
        EXPECT_EQ (processor.getParameter (kMix), 1.0f) << constructedAt;

        // Exactly 200 ms is accepted, so changes are ignored only while the elapsed time is below
        // 200.
        fakeNow = constructedAt + 200;
        EXPECT_TRUE (processor.restoreProgram (4)) << constructedAt;
        EXPECT_EQ (processor.getCurrentProgram(), 4) << constructedAt;
        EXPECT_EQ (processor.getParameter (kMix), 0.6f) << constructedAt;

        // The guard counts from construction only: a change right after an accepted one is applied.
        fakeNow = constructedAt + 201;
        processor.setCurrentProgram (9);
        EXPECT_EQ (processor.getCurrentProgram(), 9) << constructedAt;
        EXPECT_EQ (processor.getParameter (kMix), 0.58f) << constructedAt;
    }
}

TEST (FactoryPrograms, TellsTheHostEveryValueAProgramChanged)
{
    auto processor = makeProcessor();
    ChangeRecorder recorder;
    // Listeners are told of parameter changes through audioProcessorParameterChanged, which the
    // recorder collects by index.
    processor->addListener (&recorder);

    processor->setCurrentProgram (4);

    // From the initial values, program 4 changes these parameters and leaves the others.
    const std::map<int, float> expected{ { kPredelay, 0.2f },   { kDecay, 0.6f },       { kLow, 0.25f },
                                         { kHighCut2, 1.0f },   { kHighCut3, 1.0f },    { kMix, 0.6f },
                                         { kUseClassic, 0.0f }, { kOversampling, 0.5f } };
    EXPECT_EQ (recorder.changes, expected);

    // The same program again changes nothing, so nothing is reported.
    recorder.changes.clear();
    processor->setCurrentProgram (4);
    EXPECT_TRUE (recorder.changes.empty());

    // Restoring a state is not a program change: the host reads the restored values itself.
    auto other = makeProcessor();
    other->setCurrentProgram (6);
    const auto block = stateBlock (*other);
    // setStateInformation must not notify listeners, which is why the recorder is checked as still
    // empty.
    processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor->getParameter (kDecay), 0.8f);
    EXPECT_TRUE (recorder.changes.empty());

    // The recorder is destroyed before the processor, so it is removed first to leave no listener
    // pointer behind.
    processor->removeListener (&recorder);
}

//==============================================================================
TEST (ProgramNames, RenamesRoundTripAndLongNamesAreCutAtACharacterBoundary)
{
    auto processor = makeProcessor();

    struct Case
    {
        const char* utf8In;
        const char* utf8Out;
    };

    const Case cases[] = {
        { "Plate", "Plate" },
        { "Halle f\xc3\xbcr R\xc3\xa4ume \xe2\x82\xac",
          "Halle f\xc3\xbcr R\xc3\xa4ume \xe2\x82\xac" },         // 21 bytes
        { "abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw" }, // exactly 23
        { "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvw" },
        { "abcdefghijklmnopqrstuv\xc3\xa9", "abcdefghijklmnopqrstuv" },   // 2-byte char at 23..24
        { "abcdefghijklmnopqrstu\xe2\x82\xac", "abcdefghijklmnopqrstu" }, // 3-byte char at 22..24
        { "abcdefghijklmnopqrs\xf0\x9f\x8e\xb9x", "abcdefghijklmnopqrs\xf0\x9f\x8e\xb9" }, // 4-byte char fits
        { "abcdefghijklmnopqrstu\xf0\x9f\x8e\xb9", "abcdefghijklmnopqrstu" }, // 4-byte char at 22..25
        { "", "" },
    };

    // Every case renames program 3, so each result replaces the one before it.
    for (const auto& c : cases)
    {
        processor->changeProgramName (3, juce::String::fromUTF8 (c.utf8In));
        const auto name = processor->getProgramName (3);
        EXPECT_EQ (name, juce::String::fromUTF8 (c.utf8Out)) << c.utf8In;
        // The 23 limit is in UTF-8 bytes, not characters.
        EXPECT_LE (std::strlen (name.toRawUTF8()), 23u) << c.utf8In;
    }

    // Other programs keep their names; indexes outside the list are ignored.
    processor->changeProgramName (10, "Nope");
    processor->changeProgramName (-1, "Nope");
    EXPECT_EQ (processor->getProgramName (2), "Female Vocal Room");
    EXPECT_EQ (processor->getProgramName (9), "Real Hall");
    EXPECT_EQ (processor->getProgramName (10), "");

    // Names are not part of the saved state.
    processor->changeProgramName (0, "Renamed");
    // The names are renamed and then searched for in the state text; not finding one shows names
    // are left out of the block.
    EXPECT_EQ (textOf (stateBlock (*processor)).find ("Renamed"), std::string::npos);
}

//==============================================================================
TEST (SavedState, BlockAfterConstructionIsExactlyTheExpectedBytes)
{
    auto processor = makeProcessor();
    const auto block = stateBlock (*processor);

    // Nine bytes beyond the text are expected: four magic bytes, four length bytes and a final
    // zero, as checked below.
    ASSERT_EQ (block.getSize(), initialStateText.size() + 9);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const unsigned char magic[] = { 0x56, 0x43, 0x32, 0x21 };
    EXPECT_EQ (std::memcmp (bytes, magic, 4), 0);

    const auto length = (juce::uint32) initialStateText.size();
    // The length word is little-endian. For example, a length of 0x1A2 gives the bytes A2 01 00
    // 00.
    const unsigned char lengthWord[] = { (unsigned char) (length & 0xff),
                                         (unsigned char) ((length >> 8) & 0xff),
                                         (unsigned char) ((length >> 16) & 0xff),
                                         (unsigned char) (length >> 24) };
    EXPECT_EQ (std::memcmp (bytes + 4, lengthWord, 4), 0);

    EXPECT_EQ (textOf (block), initialStateText);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The block is replaced, not appended to.
    juce::MemoryBlock reused ("leftover bytes", 14);
    processor->getStateInformation (reused);
    EXPECT_EQ (reused, block);
}

TEST (SavedState, DoublesCarryTheFloatsSinglePrecisionDigits)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram (1);
    processor->setParameter (kBypass, 1.0f);

    const auto text = textOf (stateBlock (*processor));
    // Each float is widened to double before printing, so 0.2f appears as 0.2000000029802322,
    // while values exact in binary such as 0.5 print short.
    EXPECT_EQ (text,
               header +
                   "<Tolvmark predelay=\"0.2000000029802322\" decay=\"0.6000000238418579\" "
                   "low=\"0.6000000238418579\" high=\"1.0\" fhighcut2=\"1.0\" fhighcut3=\"1.0\" fmix=\"0.5\" "
                   "bypass=\"1\" leftlevel=\"0.5\" rightlevel=\"0.5\" centerlevel=\"0.5\" leftslevel=\"0.5\" "
                   "rightslevel=\"0.5\" surroundswitch=\"1\" oversampling=\"0.5\" use_classic=\"1\" "
                   "curProgram=\"1\"/>");
}

TEST (SavedState, RestoreAppliesEveryValueAndTheProgramIndexWithoutApplyingTheProgram)
{
    auto source = makeProcessor();
    source->setCurrentProgram (6);
    const float edited[kNumParameters] = { 0.9f, 0.1f, 0.3f, 0.4f,  0.2f,  0.35f, 0.45f, 1.0f,
                                           0.0f, 0.7f, 0.8f, 0.25f, 0.15f, 0.05f, 0.0f,  0.65f };
    for (int i = 0; i < kNumParameters; ++i)
        source->setParameter (i, edited[i]);

    const auto block = stateBlock (*source);

    // The clock stays at the construction time, so this shows state restore is applied even inside
    // the 200 ms guard that blocks program changes.
    fakeNow = 7;
    auto recording = std::make_unique<RecordingProcessor> (&fakeClock);
    auto& restored = *recording;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (restored.getCurrentProgram(), 6);
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (restored.getParameter (i), edited[i]) << i;

    // Restoring and saving again gives identical bytes.
    EXPECT_EQ (stateBlock (restored), block);
    EXPECT_TRUE (restored.calls.empty()) << "restored as one change";
}

TEST (SavedState, RestoreSkipsMissingAndNonNumericValuesAndBringsOthersIntoRange)
{
    struct Case
    {
        std::string attributes;
        std::map<int, float> expected; // parameters that must differ from the starting values
        int expectedProgram;
    };

    // Starting point: program 2 applied (decay 0.3, fmix 0.6, low 0.6, use_classic 1).
    const std::vector<Case> cases = {
        { " decay=\"0.75\"", { { kDecay, 0.75f } }, 2 },
        { " decay=\"nan\" fmix=\"0.25\"", { { kMix, 0.25f } }, 2 },
        { " decay=\"inf\" low=\"-inf\" high=\"1e999\" fmix=\"3.5e38\"", {}, 2 },
        { " decay=\"\" low=\" 0.5\" high=\"0.5x\" fmix=\"0x1\" predelay=\"1e00001\"", {}, 2 },
        { " decay=\"1.5\" low=\"-2\"", { { kDecay, 1.0f }, { kLow, 0.0f } }, 2 },
        { " use_classic=\"0\" bypass=\"2\" surroundswitch=\"0.5\"",
          { { kUseClassic, 0.0f }, { kBypass, 1.0f }, { kSurroundSwitch, 1.0f } },
          2 },
        { " curProgram=\"7\"", {}, 7 },
        { " curProgram=\"7.0\" fmix=\"1\"", { { kMix, 1.0f } }, 7 },
        { " curProgram=\"10\"", {}, 2 },
        { " curProgram=\"-1\"", {}, 2 },
        { " curProgram=\"2.5\"", {}, 2 },
        { " unknown=\"0.1\" decay=\"+0.125\" other=\"x\"", { { kDecay, 0.125f } }, 2 },
        { "", {}, 2 },
    };

    // Reading the table: out-of-range numbers are clamped, as with 1.5 to 1 and -2 to 0. On a
    // flag, 0.5 and 2 both give 1. Non-finite values and the fourth row's spellings are skipped.
    // curProgram accepts 7 and 7.0 but not 2.5, 10 or -1, and unknown attributes are ignored.
    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        processor->setCurrentProgram (2);

        float before[kNumParameters];
        for (int i = 0; i < kNumParameters; ++i)
            before[i] = processor->getParameter (i);

        const auto block = blockAround (header + "<Tolvmark" + c.attributes + "/>");
        // A block is applied when it brings a value or the program index: one that brings neither is
        // reported as refused.
        const bool applied = processor->restoreState (block.getData(), (int) block.getSize());
        // Rows that change nothing, such as the non-finite one or the empty one, must report
        // false, because nothing was applied.
        EXPECT_EQ (applied, !c.expected.empty() || c.expectedProgram != 2) << c.attributes;

        for (int i = 0; i < kNumParameters; ++i)
        {
            const auto it = c.expected.find (i);
            EXPECT_EQ (processor->getParameter (i), it != c.expected.end() ? it->second : before[i])
                << c.attributes << " index " << i;
        }

        EXPECT_EQ (processor->getCurrentProgram(), c.expectedProgram) << c.attributes;
    }
}

TEST (SavedState, MalformedBlocksChangeNothing)
{
    auto source = makeProcessor();
    source->setCurrentProgram (4);
    const auto valid = stateBlock (*source);

    // Same size as a valid block, filled from a fixed seed so every run tries the same bytes.
    juce::MemoryBlock garbage (valid.getSize());
    juce::Random random (1234);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // The damage every reader refuses, and three more kinds tried on the processor's loader.
    auto cases = testsupport::damagedStateBlocks (valid);
    cases.push_back ({ "length word negative as int", testsupport::withLengthWord (valid, 0x80000000u) });
    // One bad attribute refuses the whole block, even though its decay value alone would be valid.
    cases.push_back ({ "overlong UTF-8", blockAround (header + "<Tolvmark decay=\"0.1\" x=\"\xc0\xaf\"/>") });
    cases.push_back ({ "random bytes", garbage });

    auto processor = makeProcessor();
    processor->setCurrentProgram (7);
    processor->setParameter (kDecay, 0.33f);
    const auto before = stateOf (*processor);

    for (const auto& c : cases)
    {
        // Both entry points are tried on each block, and each must leave the state and program
        // untouched.
        processor->setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (stateOf (*processor), before) << c.what;
        EXPECT_FALSE (processor->restoreState (c.block.getData(), (int) c.block.getSize())) << c.what;
        EXPECT_EQ (stateOf (*processor), before) << c.what;
        EXPECT_EQ (processor->getCurrentProgram(), 7) << c.what;
    }

    // A null pointer and zero or negative sizes must be refused without reading anything.
    processor->setStateInformation (nullptr, 100);
    processor->setStateInformation (valid.getData(), 0);
    processor->setStateInformation (valid.getData(), -5);
    EXPECT_EQ (stateOf (*processor), before);
    EXPECT_FALSE (processor->restoreState (nullptr, 100));
    EXPECT_FALSE (processor->restoreState (valid.getData(), 0));
    EXPECT_FALSE (processor->restoreState (valid.getData(), -5));
    EXPECT_EQ (stateOf (*processor), before);

    // The unchanged valid block is accepted, so the cases above failed for their fault alone.
    EXPECT_TRUE (processor->restoreState (valid.getData(), (int) valid.getSize()));
    EXPECT_EQ (stateBlock (*processor), valid);
    // Program 4 is the source's index, carried in by the block rather than set here.
    EXPECT_EQ (processor->getCurrentProgram(), 4);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
