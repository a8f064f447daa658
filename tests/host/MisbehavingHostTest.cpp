// The built VST3 and LV2 binaries driven as a host that breaks the formats' rules would drive them:
// blocks longer than the size it prepared, maximum block sizes of 0, 1 and -1 (and absurd LV2 ones),
// ports left unconnected, sample rates that cannot be played at; LV2 entry points handed NULL feature
// lists, instances, callbacks and undeclared ports, a second UI opened on an instance while the first
// is open, an instance cleaned up before its UI, and UIs refused or cleaned up before any instance
// exists; and the texts a VST3 host asks for at values other than the current one, and the values it
// asks for typed texts.
//
// Where a fault would crash the host, the calls are made in a child process first (gtest's death-test
// machinery), so that a crash fails the test instead of ending the run; the checks are then made here.
// Where the damage would outlast the calls (the plug-in's JUCE message loop broken for the rest of the
// process), the scenario and its checks run in the child alone.
//
// The VST3 cases go through JUCE's hosting, and through the component's own interfaces (the hosted
// instance's IComponent, or a component and edit controller made from the binary's factory) where the
// answers to the host's calls are checked. The LV2 cases drive the binary directly
// (hostkit::Lv2DirectHost), as JUCE's LV2 hosting never hands over such values.

#include "AudioTestSupport.h"
#include "HostTestSupport.h"
#include "Lv2DirectHost.h"
#include "NativeWindowPixels.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/instance-access/instance-access.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;
using namespace Steinberg;

namespace
{
constexpr double goodRate = 48000.0;

/** Settings under which the reverb is plainly audible (index order). */
void setAudibleSettings (juce::AudioPluginInstance& plugin)
{
    const float values[16] = { 0.1f, 0.5f, 0.5f, 1.0f, 0.75f, 0.75f, 0.6f, 0.0f,
                               1.0f, 0.5f, 0.5f, 0.5f, 0.5f,  0.5f,  0.0f, 0.5f };
    const auto parameters = ownParameters (plugin);
    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValue (values[i]);
}

/** Rates outside 1 kHz .. 10 MHz, with their names: none of them a rate the plug-in can play at (at
    some of the finite ones, such as 2.66 Hz and 1e300 Hz, its output is not finite). */
struct BadRate
{
    const char* name;
    double rate;
};

const BadRate badRates[] = {
    { "0", 0.0 },
    { "-0", -0.0 },
    { "NaN", std::numeric_limits<double>::quiet_NaN() },
    { "+inf", std::numeric_limits<double>::infinity() },
    { "-inf", -std::numeric_limits<double>::infinity() },
    { "1e-300", 1e-300 },
    { "5e-324", 5e-324 },
    { "0.5", 0.5 },
    { "2.66", 2.66 },
    { "999.999", 999.999 },
    { "-48000", -48000.0 },
    { "1e7+", std::nextafter (1.0e7, 2.0e7) },
    { "1e300", 1e300 },
    { "max", std::numeric_limits<double>::max() },
};

/** The IAudioProcessor of a VST3 instance hosted by JUCE (its IComponent's). */
FUnknownPtr<Vst::IAudioProcessor> audioProcessorOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    return FUnknownPtr<Vst::IAudioProcessor> (visitor.component);
}
} // namespace

//==============================================================================
// VST3: blocks longer than prepared, and maxima that are not positive
//==============================================================================
namespace
{
struct BlockCase
{
    int preparedMaximum; // what the host hands setupProcessing
    int pieceSize;       // the size the wrapper prepares for instead, and processes longer blocks in
    int blockSize;       // what the host then sends
};

const BlockCase blockCases[] = {
    { 64, 64, 4096 }, { 64, 64, 4097 },   { 512, 512, 8192 }, { 0, 1024, 4096 },
    { 1, 1, 600 },    { -1, 1024, 4096 }, { -1, 1024, 100 },
};
} // namespace

TEST (MisbehavingVst3Host, BlocksLongerThanPreparedArePlayedInPiecesOfThePreparedSize)
{
    // An instance prepared with the case's maximum is sent longer blocks; a twin prepared with the
    // size the wrapper uses instead is sent the same audio in blocks of that size. The wrapper must
    // stay within its buffers (AddressSanitizer checks that in the wrapper fuzz build) and play the
    // long blocks exactly as the twin plays the short ones.
    const BuiltPlugin built{ hostkit::Format::vst3 };

    for (const auto& c : blockCases)
    {
        const auto context =
            "maximum " + std::to_string (c.preparedMaximum) + ", blocks of " + std::to_string (c.blockSize);
        auto hit = built.load (goodRate, 512);
        auto twin = built.load (goodRate, 512);
        ASSERT_NE (hit, nullptr);
        ASSERT_NE (twin, nullptr);
        hit->prepareToPlay (goodRate, c.preparedMaximum);
        twin->prepareToPlay (goodRate, c.pieceSize);
        setAudibleSettings (*hit);
        setAudibleSettings (*twin);

        juce::Random random (22);
        float peak = 0.0f;

        for (int block = 0; block < 6; ++block)
        {
            juce::AudioBuffer<float> whole (2, c.blockSize);
            fillNoise (whole, random);
            juce::AudioBuffer<float> pieces;
            pieces.makeCopyOf (whole);

            juce::MidiBuffer midi;
            hit->processBlock (whole, midi);

            for (int start = 0; start < c.blockSize; start += c.pieceSize)
            {
                const int length = std::min (c.pieceSize, c.blockSize - start);
                juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 2, start, length);
                twin->processBlock (piece, midi);
            }

            ASSERT_TRUE (allFinite (whole)) << context << ", block " << block;
            ASSERT_TRUE (bitIdentical (whole, pieces)) << context << ", block " << block;
            peak = std::max (peak, whole.getMagnitude (0, c.blockSize));
        }

        EXPECT_GT (peak, 1e-3f) << context << ": no reverb came out";
    }
}

//==============================================================================
// VST3: sample rates that cannot be played at
//==============================================================================
TEST (MisbehavingVst3Host, SetupsAtRatesThatCannotBePlayedAtAreRefusedAndThePreviousOneKept)
{
    // The component itself must answer kResultFalse. Then, prepared through JUCE's hosting at the rate
    // (which goes on to activate the component after the refused setup), the instance must play as a
    // twin prepared again at the rate it had: the previous setup was kept.
    const BuiltPlugin built{ hostkit::Format::vst3 };

    for (const auto& bad : badRates)
    {
        auto hit = built.load (goodRate, 512);
        auto twin = built.load (goodRate, 512);
        ASSERT_NE (hit, nullptr);
        ASSERT_NE (twin, nullptr);

        hit->prepareToPlay (goodRate, 512);
        hit->releaseResources();
        const auto processor = audioProcessorOf (*hit);
        ASSERT_TRUE (processor != nullptr);
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, 512, bad.rate };
        EXPECT_EQ (processor->setupProcessing (setup), kResultFalse) << bad.name;

        hit->prepareToPlay (bad.rate, 512);
        twin->releaseResources();
        twin->prepareToPlay (goodRate, 512);
        setAudibleSettings (*hit);
        setAudibleSettings (*twin);

        juce::Random random (23);
        float peak = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> first (2, 512), second;
            fillNoise (first, random);
            second.makeCopyOf (first);
            juce::MidiBuffer midi;
            hit->processBlock (first, midi);
            twin->processBlock (second, midi);

            ASSERT_TRUE (allFinite (first)) << bad.name << ", block " << block;
            ASSERT_TRUE (bitIdentical (first, second)) << bad.name << ", block " << block;
            peak = std::max (peak, first.getMagnitude (0, 512));
        }

        EXPECT_GT (peak, 1e-3f) << bad.name << ": no reverb came out";
    }
}

TEST (MisbehavingVst3Host, RatesFromOneKilohertzToTenMegahertzAreAccepted)
{
    const BuiltPlugin built{ hostkit::Format::vst3 };
    auto plugin = built.load (goodRate, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources();
    const auto processor = audioProcessorOf (*plugin);
    ASSERT_TRUE (processor != nullptr);

    for (const double rate :
         { std::nextafter (1000.0, 0.0), 1000.0, 8000.0, 384000.0, 1.0e7, std::nextafter (1.0e7, 2.0e7) })
    {
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, 512, rate };
        EXPECT_EQ (processor->setupProcessing (setup),
                   rate >= 1000.0 && rate <= 1.0e7 ? kResultTrue : kResultFalse)
            << rate;
    }
}

//==============================================================================
// LV2: maximum block lengths, rates and unconnected ports
//==============================================================================
namespace
{
std::unique_ptr<hostkit::Lv2DirectHost> loadLv2 (double rate, const hostkit::Lv2DirectHost::Setup& setup,
                                                 juce::String& error)
{
    return hostkit::Lv2DirectHost::load (juce::File (TOLVMARK_LV2_PATH), TOLVMARK_LV2_URI, rate, setup,
                                         error);
}

void setAudibleSettings (hostkit::Lv2DirectHost& host)
{
    const float values[16] = { 0.1f, 0.5f, 0.5f, 1.0f, 0.75f, 0.75f, 0.6f, 0.0f,
                               1.0f, 0.5f, 0.5f, 0.5f, 0.5f,  0.5f,  0.0f, 0.5f };
    for (int i = 0; i < 16; ++i)
        host.setParameter (testdata::parameterKeys[i], values[i]);
}
} // namespace

TEST (MisbehavingLv2Host, MaximumBlockLengthsThatAreNotPositiveOrAbsurdAreReplacedByABound)
{
    // Instantiated with the maximum a host sent (quickly, whatever it is), the plug-in must play runs
    // as a twin told the bound it uses instead: longer runs are played in pieces of that bound.
    struct Case
    {
        std::int32_t maximum;
        std::int32_t bound;
    };
    const Case cases[] = { { -1, 1024 },
                           { 0, 1024 },
                           { -512, 1024 },
                           { std::numeric_limits<std::int32_t>::min(), 1024 },
                           { std::numeric_limits<std::int32_t>::max(), 65536 } };
    constexpr int runLength = 70000; // longer than either bound

    for (const auto& c : cases)
    {
        const auto context = "maxBlockLength " + std::to_string (c.maximum);
        hostkit::Lv2DirectHost::Setup hitSetup, twinSetup;
        hitSetup.bufferSize = twinSetup.bufferSize = runLength;
        hitSetup.maxBlockLength = c.maximum;
        twinSetup.maxBlockLength = c.bound;

        juce::String error;
        const auto start = std::chrono::steady_clock::now();
        const auto hit = loadLv2 (goodRate, hitSetup, error);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ASSERT_NE (hit, nullptr) << context << ": " << error;
        EXPECT_LT (seconds, 5.0) << context << ": instantiation took " << seconds << " s";

        const auto twin = loadLv2 (goodRate, twinSetup, error);
        ASSERT_NE (twin, nullptr) << error;
        setAudibleSettings (*hit);
        setAudibleSettings (*twin);

        juce::Random random (24);
        float peak = 0.0f;

        for (const int length : { 512, runLength, 3000 })
        {
            juce::AudioBuffer<float> first (2, length), second;
            fillNoise (first, random);
            second.makeCopyOf (first);
            hit->process (first);
            twin->process (second);

            ASSERT_TRUE (allFinite (first)) << context << ", a run of " << length;
            ASSERT_TRUE (bitIdentical (first, second)) << context << ", a run of " << length;
            peak = std::max (peak, first.getMagnitude (0, length));
        }

        EXPECT_GT (peak, 1e-3f) << context << ": no reverb came out";
    }
}

TEST (MisbehavingLv2Host, RatesThatCannotBePlayedAtMakeNoInstance)
{
    for (const auto& bad : badRates)
    {
        juce::String error;
        EXPECT_EQ (loadLv2 (bad.rate, {}, error), nullptr) << bad.name;
    }

    for (const double rate : { 1000.0, 8000.0, 384000.0, 1.0e7 })
    {
        juce::String error;
        const auto host = loadLv2 (rate, {}, error);
        ASSERT_NE (host, nullptr) << rate << ": " << error;

        juce::Random random (25);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 8; ++block)
        {
            fillNoise (buffer, random);
            host->process (buffer);
            ASSERT_TRUE (allFinite (buffer)) << rate << ", block " << block;
        }
    }
}

TEST (MisbehavingLv2Host, ARunWithARequiredPortUnconnectedIsSilentAndTheNextConnectedOnePlays)
{
    // The direct host fills its output buffers with NaN before each run: an output the plug-in does
    // not write stays NaN. With a port missing, every connected output must be cleared (the missing
    // output stays as it was); once every port is connected the plug-in must play.
    using Port = hostkit::Lv2DirectHost::Port;
    struct Case
    {
        const char* name;
        Port port;
    };
    const Case cases[] = { { "atom output", Port::controlOutPort },
                           { "first audio input", Port::audioIn1 },
                           { "second audio input", Port::audioIn2 },
                           { "first audio output", Port::audioOut1 },
                           { "second audio output", Port::audioOut2 } };

    for (const auto& c : cases)
    {
        hostkit::Lv2DirectHost::Setup setup;
        setup.unconnectedPorts = { c.port };
        juce::String error;
        const auto host = loadLv2 (goodRate, setup, error);
        ASSERT_NE (host, nullptr) << c.name << ": " << error;
        setAudibleSettings (*host);

        juce::Random random (26);
        juce::AudioBuffer<float> buffer (2, 512);

        for (int block = 0; block < 4; ++block)
        {
            fillNoise (buffer, random);
            host->process (buffer);

            for (int channel = 0; channel < 2; ++channel)
            {
                const bool missing = c.port == Port::audioOut1 + (std::uint32_t) channel;
                for (int i = 0; i < 512; ++i)
                {
                    const auto sample = buffer.getSample (channel, i);
                    ASSERT_TRUE (missing ? std::isnan (sample) : sample == 0.0f)
                        << c.name << ", block " << block << ", channel " << channel << ", sample " << i;
                }
            }
        }

        host->connectAllPorts();
        float peak = 0.0f;

        for (int block = 0; block < 8; ++block)
        {
            fillNoise (buffer, random);
            host->process (buffer);
            ASSERT_TRUE (allFinite (buffer)) << c.name << ", connected, block " << block;
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }

        EXPECT_GT (peak, 1e-3f) << c.name << ": nothing played once connected";
    }
}

TEST (MisbehavingLv2Host, WithoutTheAtomInputTheInstancePlaysWithoutMessages)
{
    // The atom input is optional to the wrapper: without it, no parameter message arrives and the
    // plug-in plays on with the values it holds.
    hostkit::Lv2DirectHost::Setup setup;
    setup.unconnectedPorts = { hostkit::Lv2DirectHost::Port::controlInPort };
    juce::String error;
    const auto host = loadLv2 (goodRate, setup, error);
    ASSERT_NE (host, nullptr) << error;

    juce::Random random (27);
    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        fillNoise (buffer, random);
        host->process (buffer);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }

    EXPECT_GT (peak, 1e-3f);
}

//==============================================================================
// LV2: NULL and undeclared arguments, more than one UI, and cleanup orders
//==============================================================================
namespace
{
/** Runs `scenario` in a child process (this test run again up to here, by gtest's death-test machinery)
    and expects it to come to its end there: a crash of the plug-in fails the test, and leaves this
    process alone. The scenario's own checks count only where it is run again, here. */
void expectNoCrashInAChild (const std::function<void()>& scenario)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            scenario();
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "")
        << "the calls crashed the host";
}

/** A top-level native window of the host's own, for the plug-in's UI to open inside. */
struct ParentWindow : juce::Component
{
    ParentWindow()
    {
        setSize (900, 400);
        addToDesktop (0);
        setVisible (true);
    }

    ~ParentWindow() override { removeFromDesktop(); }

    void* handle() const { return getWindowHandle(); }
};

/** Lets the UI run its host-driven event loop for a while (its editor's timers fire in it); true when
    every idle call answered 0 (the UI is open). */
bool idleFor (hostkit::Lv2DirectHost& host, LV2UI_Handle ui, int milliseconds)
{
    bool open = true;

    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
    {
        open = host.idleUi (ui) == 0 && open;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return open;
}

/** Plays noise through the instance; true when every block was finite and the reverb came out. */
bool playsAudibly (hostkit::Lv2DirectHost& host)
{
    setAudibleSettings (host);
    juce::Random random (28);
    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;

    for (int block = 0; block < 8; ++block)
    {
        fillNoise (buffer, random);
        host.process (buffer);

        if (!allFinite (buffer))
            return false;

        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }

    return peak > 1e-3f;
}
} // namespace

TEST (MisbehavingLv2Host, FeatureListsThatAreNullOrEmptyMakeNoInstanceAndEntriesWithoutAUriAreSkipped)
{
    using Features = hostkit::Lv2DirectHost::Features;
    struct Case
    {
        const char* name;
        Features features;
        bool makesAnInstance;
    };
    const Case cases[] = { { "a NULL list", Features::null, false },
                           { "an empty list", Features::empty, false },
                           { "an entry without a URI first", Features::entryWithoutUri, true } };

    const auto load = [] (Features features)
    {
        hostkit::Lv2DirectHost::Setup setup;
        setup.features = features;
        juce::String error;
        return loadLv2 (goodRate, setup, error);
    };

    expectNoCrashInAChild (
        [&]
        {
            for (const auto& c : cases)
                load (c.features);
        });
    if (HasFailure())
        return;

    for (const auto& c : cases)
    {
        const auto host = load (c.features);
        ASSERT_EQ (host != nullptr, c.makesAnInstance) << c.name;

        if (host != nullptr)
        {
            EXPECT_TRUE (playsAudibly (*host)) << c.name;
        }
    }
}

TEST (MisbehavingLv2Host, EntryPointsHandedNoInstanceNoCallbackOrAnUndeclaredPortDoNothing)
{
    // Each call is one a careless host may make; none may crash, the state interface must answer an
    // error where it can do nothing, and the instance must play on afterwards. Cleaning up an instance a
    // second time must do nothing either.
    juce::String error;
    const auto host = loadLv2 (goodRate, {}, error);
    ASSERT_NE (host, nullptr) << error;

    const auto* descriptor = host->getDescriptor();
    const auto* state = host->getStateInterface();
    ASSERT_NE (state, nullptr);

    const LV2_State_Store_Function store = [] (LV2_State_Handle, std::uint32_t, const void*, size_t,
                                               std::uint32_t, std::uint32_t) { return LV2_STATE_SUCCESS; };
    const LV2_State_Retrieve_Function retrieve = [] (LV2_State_Handle, std::uint32_t, size_t*, std::uint32_t*,
                                                     std::uint32_t*) -> const void* { return nullptr; };

    std::vector<LV2_State_Status> answers;
    const auto makeTheCalls = [&]
    {
        answers.clear();
        std::vector<float> buffer (512);

        for (const std::uint32_t port : { (std::uint32_t) hostkit::Lv2DirectHost::numPorts, 1000u,
                                          std::numeric_limits<std::uint32_t>::max() })
        {
            descriptor->connect_port (host->getInstance(), port, buffer.data());
            descriptor->connect_port (host->getInstance(), port, nullptr);
        }

        descriptor->connect_port (nullptr, 0, buffer.data());
        descriptor->activate (nullptr);
        descriptor->run (nullptr, 512);
        descriptor->deactivate (nullptr);
        descriptor->cleanup (nullptr);
        EXPECT_EQ (descriptor->extension_data (nullptr), nullptr);

        answers.push_back (state->save (host->getInstance(), nullptr, nullptr, 0, host->getFeatures()));
        answers.push_back (state->restore (host->getInstance(), nullptr, nullptr, 0, host->getFeatures()));
        answers.push_back (state->save (nullptr, store, nullptr, 0, host->getFeatures()));
        answers.push_back (state->restore (nullptr, retrieve, nullptr, 0, host->getFeatures()));
    };

    const auto cleanUpTwice = [&]
    {
        juce::String secondError;
        auto second = loadLv2 (goodRate, {}, secondError);
        ASSERT_NE (second, nullptr) << secondError;
        const auto handle = second->getInstance();
        second->cleanupInstance();
        second->getDescriptor()->cleanup (handle);
    };

    expectNoCrashInAChild (
        [&]
        {
            makeTheCalls();
            cleanUpTwice();
        });
    if (HasFailure())
        return;

    makeTheCalls();
    ASSERT_EQ (answers.size(), 4u);
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_NE (answers[i], LV2_STATE_SUCCESS) << "state call " << i;

    EXPECT_TRUE (playsAudibly (*host));
    EXPECT_NE (host->saveStateString(), "");
    cleanUpTwice();
}

TEST (MisbehavingLv2Host, UiEntryPointsHandedNoFeaturesNoUiOrUndeclaredPortsDoNothing)
{
    // A UI instantiated with a NULL or empty feature list has no instance and no parent: it is refused.
    // Its other entry points handed no UI, no URI or ports the plug-in never declared do nothing.
    using Features = hostkit::Lv2DirectHost::Features;
    juce::String error;
    const auto host = loadLv2 (goodRate, {}, error);
    ASSERT_NE (host, nullptr) << error;
    ParentWindow parent;

    std::vector<bool> opened;
    const auto makeTheCalls = [&]
    {
        opened.clear();

        for (const auto features : { Features::null, Features::empty })
        {
            juce::String uiError;
            const auto refused = host->openUi (parent.handle(), uiError, features);
            opened.push_back (refused != nullptr);
            host->closeUi (refused);
        }

        juce::String uiError;
        const auto ui = host->openUi (parent.handle(), uiError, Features::entryWithoutUri);
        opened.push_back (ui != nullptr);
        if (ui == nullptr)
            return;

        const auto* descriptor = host->getUiDescriptor();
        const float value = 0.5f;
        descriptor->port_event (nullptr, 0, sizeof (value), 0, &value);
        descriptor->port_event (ui, 1000, sizeof (value), 0, &value);
        descriptor->port_event (ui, std::numeric_limits<std::uint32_t>::max(), 0, 0, nullptr);
        descriptor->port_event (ui, hostkit::Lv2DirectHost::controlInPort, 1u << 30, 12345, nullptr);
        EXPECT_EQ (descriptor->extension_data (nullptr), nullptr);

        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        const auto* resize = static_cast<const LV2UI_Resize*> (descriptor->extension_data (LV2_UI__resize));
        const auto* options =
            static_cast<const LV2_Options_Interface*> (descriptor->extension_data (LV2_OPTIONS__interface));
        ASSERT_NE (idle, nullptr);
        ASSERT_NE (resize, nullptr);
        ASSERT_NE (options, nullptr);

        EXPECT_NE (idle->idle (nullptr), 0);
        EXPECT_NE (resize->ui_resize (nullptr, 100, 100), 0);
        LV2_Options_Option none[] = { { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        EXPECT_NE (options->get (nullptr, none), (std::uint32_t) LV2_OPTIONS_SUCCESS);
        EXPECT_NE (options->set (nullptr, none), (std::uint32_t) LV2_OPTIONS_SUCCESS);
        EXPECT_NE (options->get (ui, nullptr), (std::uint32_t) LV2_OPTIONS_SUCCESS);
        EXPECT_NE (options->set (ui, nullptr), (std::uint32_t) LV2_OPTIONS_SUCCESS);

        EXPECT_TRUE (idleFor (*host, ui, 100));
        host->closeUi (ui);
    };

    expectNoCrashInAChild (makeTheCalls);
    if (HasFailure())
        return;

    makeTheCalls();
    EXPECT_EQ (opened, (std::vector<bool>{ false, false, true }));
}

TEST (MisbehavingLv2Host, ASecondUiOpenedWhileTheFirstIsOpenIsRefused)
{
    // A JUCE processor has one editor. A second UI opened on the instance while the first is open must
    // be refused (NULL), the first must stay open and close cleanly, and once it is closed a new UI must
    // open.
    juce::String error;
    const auto host = loadLv2 (goodRate, {}, error);
    ASSERT_NE (host, nullptr) << error;
    ParentWindow parent;

    std::vector<bool> opened;
    bool firstStayedOpen = false;
    const auto openTwice = [&]
    {
        opened.clear();
        juce::String uiError;
        const auto first = host->openUi (parent.handle(), uiError);
        opened.push_back (first != nullptr);
        if (first == nullptr)
            return;

        idleFor (*host, first, 100);
        const auto second = host->openUi (parent.handle(), uiError);
        opened.push_back (second != nullptr);
        host->closeUi (second);

        firstStayedOpen = idleFor (*host, first, 200);
        host->closeUi (first);

        const auto third = host->openUi (parent.handle(), uiError);
        opened.push_back (third != nullptr);
        idleFor (*host, third, 100);
        host->closeUi (third);
    };

    expectNoCrashInAChild (openTwice);
    if (HasFailure())
        return;

    openTwice();
    EXPECT_EQ (opened, (std::vector<bool>{ true, false, true }));
    EXPECT_TRUE (firstStayedOpen);
    EXPECT_TRUE (playsAudibly (*host));
}

namespace
{
/** What a scenario found wrong (empty when nothing). */
using Findings = std::vector<std::string>;

/** Runs `scenario` in a child process alone (this test run again up to here, by gtest's death-test
    machinery) and expects it to find nothing wrong there: the child prints its findings, which then
    show in this test's failure, and exits with 1 when there are any. For faults whose damage lasts for
    the rest of the process: nothing the scenario does reaches this process, or the tests run after. */
void expectNothingWrongInAChild (const std::function<Findings()>& scenario)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const auto findings = scenario();
            for (const auto& finding : findings)
                std::fprintf (stderr, "%s\n", finding.c_str());
            std::fflush (stderr);
            std::_Exit (findings.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "")
        << "the scenario found the faults above, or crashed";
}

/** The file descriptors this process has open (Linux). */
int countOpenFileDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        ++count;
    return count;
}

/** A plug-in's window and the host's, and the library kept loaded, as a host keeps it between the
    instances it makes: what a scenario about the plug-in's JUCE message loop needs. */
struct UiScene
{
    UiScene()
    {
        const auto libraries =
            juce::File (TOLVMARK_LV2_PATH).findChildFiles (juce::File::findFiles, false, "*.so");
        if (!libraries.isEmpty())
            library.open (libraries.getFirst().getFullPathName());

        // The host's own window and its message loop settle before anything is counted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** What keeps the scene from being used (empty when nothing). */
    Findings unusable()
    {
        if (library.getNativeHandle() == nullptr)
            return { "the LV2 library could not be loaded" };
        if (!pixels.isOpen())
            return { "no X display to read the plug-in's window from" };
        if (!pixels.keepChildrenOffScreen (parent.handle()))
            return { "the X server cannot keep the plug-in's window off the screen (no Composite)" };
        return {};
    }

    /** Opens a UI on `host`, runs its event loop (the host's idle calls) until its editor has painted,
        or for at most three seconds, plays audio through the instance and closes the UI. Returns what
        went wrong, each finding headed by `what`. */
    Findings runUi (hostkit::Lv2DirectHost& host, const std::string& what)
    {
        juce::String error;
        const auto ui = host.openUi (parent.handle(), error);
        if (ui == nullptr)
            return { what + ": the UI did not open: " + error.toStdString() };

        // An editor that has painted shows hundreds of colours; a window nothing painted into, one.
        constexpr int paintedColours = 16;
        Findings findings;
        bool open = true;
        int colours = 0;

        for (int attempt = 0; attempt < 60 && colours < paintedColours; ++attempt)
        {
            open = idleFor (host, ui, 50) && open;
            colours = pixels.countColours (host.getUiWidget (ui));
        }

        if (!open)
            findings.push_back (what + ": the UI's idle call answered that it is not open");
        if (colours < paintedColours)
            findings.push_back (what + ": the editor did not paint (" + std::to_string (colours) +
                                " colours in its window, 0 when it is not viewable): the plug-in's message "
                                "loop does not run");
        if (!playsAudibly (host))
            findings.push_back (what + ": the instance did not play");

        host.closeUi (ui);
        return findings;
    }

    /** Makes a new instance and runs its UI (runUi); once both are gone, the process must hold no more
        files than `filesBefore`. Returns what went wrong, each finding headed by `what`. */
    Findings runNewInstanceUi (int filesBefore, const std::string& what)
    {
        Findings findings;
        {
            juce::String error;
            const auto host = loadLv2 (goodRate, {}, error);
            if (host == nullptr)
                return { what + ": no instance was made: " + error.toStdString() };
            findings = runUi (*host, what + "'s UI");
        }

        const auto filesAfter = countOpenFileDescriptors();
        if (filesAfter != filesBefore)
            findings.push_back (what + ": " + std::to_string (filesAfter - filesBefore) +
                                " more files open once it and its UI are gone");
        return findings;
    }

    juce::DynamicLibrary library;
    ParentWindow parent;
    hosttest::NativeWindowPixels pixels;
};

void append (Findings& findings, const Findings& more)
{
    findings.insert (findings.end(), more.begin(), more.end());
}
} // namespace

TEST (MisbehavingLv2Host, AUiOutlivesItsInstanceWhenTheHostCleansUpTheInstanceFirst)
{
    // The host cleans up the instance while its UI is open, then keeps the UI running for a while (its
    // editor's timers read the processor) and closes it. Nothing may crash, the UI must stay open until
    // it is closed, and afterwards a new instance's UI must really run the plug-in's JUCE message loop
    // (its editor paints), and every file the plug-in opened (its X connection, its message queue) must
    // be closed once the hosts are gone. Run alone in a child: when the plug-in's message loop breaks,
    // it stays broken for the rest of the process.
    expectNothingWrongInAChild (
        []
        {
            UiScene scene;
            auto findings = scene.unusable();
            if (!findings.empty())
                return findings;

            const auto filesBefore = countOpenFileDescriptors();

            {
                juce::String error;
                const auto host = loadLv2 (goodRate, {}, error);
                if (host == nullptr)
                    return Findings{ "the first instance was not made: " + error.toStdString() };

                const auto ui = host->openUi (scene.parent.handle(), error);
                if (ui == nullptr)
                    return Findings{ "the first UI did not open: " + error.toStdString() };

                idleFor (*host, ui, 100);
                host->cleanupInstance();
                if (!idleFor (*host, ui, 300))
                    findings.push_back ("the UI did not stay open once its instance was cleaned up");
                host->closeUi (ui);
            }

            const auto filesAfterFirst = countOpenFileDescriptors();
            if (filesAfterFirst != filesBefore)
                findings.push_back (std::to_string (filesAfterFirst - filesBefore) +
                                    " more files open once the first instance and its UI are gone");

            append (findings, scene.runNewInstanceUi (filesBefore, "the next instance"));
            return findings;
        });
}

TEST (MisbehavingLv2Host, UiCallsBeforeAnyInstanceLeaveTheNextInstancesUiWorking)
{
    // Before any instance exists, the host instantiates the UI with a NULL feature list and with
    // instance access to a handle that is no instance, and cleans up a NULL UI. Both UIs must be
    // refused without opening anything, and afterwards an instance's UI must really run the plug-in's
    // JUCE message loop (its editor paints), and leave no file open once it is gone. Run alone in a
    // child, as above.
    expectNothingWrongInAChild (
        []
        {
            UiScene scene;
            auto findings = scene.unusable();
            if (!findings.empty())
                return findings;

            const auto filesBefore = countOpenFileDescriptors();

            const auto uiDescriptors =
                reinterpret_cast<LV2UI_DescriptorFunction> (scene.library.getFunction ("lv2ui_descriptor"));
            const auto* uiDescriptor = uiDescriptors != nullptr ? uiDescriptors (0) : nullptr;
            if (uiDescriptor == nullptr)
                return Findings{ "the library has no UI" };

            const std::string bundle = juce::File (TOLVMARK_LV2_PATH).getFullPathName().toStdString() + "/";
            int notAnInstance = 0;
            LV2_Feature access{ LV2_INSTANCE_ACCESS_URI, &notAnInstance };
            LV2_Feature parentFeature{ LV2_UI__parent, scene.parent.handle() };
            const LV2_Feature* staleFeatures[] = { &access, &parentFeature, nullptr };
            const LV2UI_Write_Function write = [] (LV2UI_Controller, std::uint32_t, std::uint32_t,
                                                   std::uint32_t, const void*) {};

            struct Refusal
            {
                const char* name;
                const LV2_Feature* const* features;
            };
            for (const auto& refusal : { Refusal{ "a NULL feature list", nullptr },
                                         Refusal{ "instance access to no instance", staleFeatures } })
            {
                LV2UI_Widget widget = nullptr;
                const auto ui = uiDescriptor->instantiate (uiDescriptor, TOLVMARK_LV2_URI, bundle.c_str(),
                                                           write, nullptr, &widget, refusal.features);
                if (ui != nullptr)
                {
                    findings.push_back (std::string ("a UI was made with ") + refusal.name);
                    uiDescriptor->cleanup (ui);
                }
            }

            uiDescriptor->cleanup (nullptr);

            const auto filesAfterRefusals = countOpenFileDescriptors();
            if (filesAfterRefusals != filesBefore)
                findings.push_back (std::to_string (filesAfterRefusals - filesBefore) +
                                    " more files open after the refused UIs and the cleanup of NULL");

            append (findings, scene.runNewInstanceUi (filesBefore, "the instance"));
            return findings;
        });
}

//==============================================================================
// VST3: texts at a value, and values of texts
//==============================================================================
namespace
{
const float textValues[5] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

/** What each parameter shows at 0, 0.25, 0.5, 0.75 and 1 once the value is set (index order). */
const char* const textsAtValues[16][5] = {
    { "0.00 ms", "30.00 ms", "60.00 ms", "90.00 ms", "120.00 ms" },   // predelay
    { "0.40 s", "1.00 s", "2.00 s", "3.00 s", "4.50 s" },             // decay
    { "0.50 x", "0.50 x", "1.00 x", "1.50 x", "2.00 x" },             // low
    { "0.25 x", "0.25 x", "0.33 x", "0.50 x", "max" },                // high
    { "5.00 kHz", "7.00 kHz", "9.00 kHz", "11.00 kHz", "13.00 kHz" }, // fhighcut2
    { "5.00 kHz", "7.00 kHz", "9.00 kHz", "11.00 kHz", "13.00 kHz" }, // fhighcut3
    { "0.00 %", "25.00 %", "50.00 %", "75.00 %", "100.00 %" },        // fmix
    { "ON", "OFF", "OFF", "OFF", "OFF" },                             // bypass
    { "modern", "classic", "classic", "classic", "classic" },         // use_classic
    { "-inf dB", "-6.04 dB", "-0.02 dB", "3.50 dB", "6.00 dB" },      // leftlevel
    { "-inf dB", "-6.04 dB", "-0.02 dB", "3.50 dB", "6.00 dB" },      // rightlevel
    { "-inf dB", "-6.04 dB", "-0.02 dB", "3.50 dB", "6.00 dB" },      // centerlevel
    { "-inf dB", "-6.04 dB", "-0.02 dB", "3.50 dB", "6.00 dB" },      // leftslevel
    { "-inf dB", "-6.04 dB", "-0.02 dB", "3.50 dB", "6.00 dB" },      // rightslevel
    { "normal", "reversed", "reversed", "reversed", "reversed" },     // surroundswitch
    { "1 x", "2 x", "3 x", "4 x", "4 x" },                            // oversampling
};

constexpr int oversamplingIndex = 15;

/** A component and its edit controller made from the built VST3's factory and connected, as a host
    makes them: the edit controller's own answers to the host's text calls. */
class DirectVst3
{
public:
    DirectVst3()
    {
        const auto libraries =
            juce::File (TOLVMARK_VST3_PATH).findChildFiles (juce::File::findFiles, true, "*.so");
        if (libraries.isEmpty() || !library.open (libraries.getFirst().getFullPathName()))
            return;

        const auto entry = reinterpret_cast<bool (*) (void*)> (library.getFunction ("ModuleEntry"));
        const auto factoryFunction =
            reinterpret_cast<IPluginFactory* (*) ()> (library.getFunction ("GetPluginFactory"));
        if (entry == nullptr || factoryFunction == nullptr || !entry (library.getNativeHandle()))
            return;

        entered = true;
        factory = factoryFunction();
        if (factory == nullptr)
            return;

        component = createComponent();
        if (component == nullptr)
            return;

        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk ||
            factory->createInstance (controllerId, Vst::IEditController::iid,
                                     reinterpret_cast<void**> (&controller)) != kResultOk ||
            controller == nullptr || controller->initialize (nullptr) != kResultOk)
            return;

        FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = { componentPoint, controllerPoint };
    }

    ~DirectVst3()
    {
        if (connected.first != nullptr)
        {
            connected.first->disconnect (connected.second);
            connected.second->disconnect (connected.first);
        }
        connected = {};

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (const auto exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit")))
                exit();
    }

    bool ready() const { return controller != nullptr && connected.first != nullptr; }

    /** Another initialised audio effect component from the factory, or nullptr; the caller terminates
        and releases it. */
    Vst::IComponent* createComponent() const
    {
        Vst::IComponent* made = nullptr;

        for (int32 i = 0; i < factory->countClasses() && made == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk &&
                std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&made));
        }

        if (made != nullptr && made->initialize (nullptr) != kResultOk)
        {
            made->release();
            made = nullptr;
        }

        return made;
    }

    /** The edit controller's ID of the parameter the host lists under `title`. */
    Vst::ParamID idOf (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo (i, info) == kResultOk && textOf (info.title) == title)
                return info.id;
        }

        ADD_FAILURE() << "no parameter " << title;
        return Vst::kNoParamId;
    }

    static juce::String textOf (const Vst::TChar* text)
    {
        return juce::String (
            juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    Vst::IEditController* controller = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;

private:
    juce::DynamicLibrary library;
    bool entered = false;
    std::pair<FUnknownPtr<Vst::IConnectionPoint>, FUnknownPtr<Vst::IConnectionPoint>> connected;
};

std::vector<Vst::TChar> tcharsOf (const juce::String& text)
{
    const auto utf16 = text.toUTF16();
    std::vector<Vst::TChar> chars;
    for (auto p = utf16; !p.isEmpty(); ++p)
        chars.push_back ((Vst::TChar) *p);
    chars.push_back (0);
    return chars;
}
} // namespace

TEST (Vst3Texts, TheTextOfAValueIsTheTextTheValueShowsWhenSet)
{
    // Asked through JUCE's hosting (AudioProcessorParameter::getText reaches the edit controller's
    // getParamStringByValue) on an instance that holds other values: each text must be the one the
    // value shows once it is set.
    const BuiltPlugin built{ hostkit::Format::vst3 };
    auto plugin = built.load (goodRate, 512);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ownParameters (*plugin);

    for (size_t index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = parameters[index];
        parameter->setValue (0.6f);

        for (int n = 0; n < 5; ++n)
            EXPECT_EQ (parameter->getText (textValues[n], 1024), juce::String (textsAtValues[index][n]))
                << testdata::parameterKeys[index] << " at " << textValues[n];

        for (int n = 0; n < 5; ++n)
        {
            parameter->setValue (textValues[n]);
            EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (textsAtValues[index][n]))
                << testdata::parameterKeys[index] << " set to " << textValues[n];
        }
    }
}

TEST (Vst3Texts, ValuesBeyondTheRangeShowAsTheNearestEnd)
{
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());

    for (int index = 0; index < 16; ++index)
    {
        const auto id = vst3.idOf (testdata::parameterKeys[index]);
        for (const double value : { -1.0, -1e300, 1.5, 1e300 })
        {
            Vst::String128 text{};
            ASSERT_EQ (vst3.controller->getParamStringByValue (id, value, text), kResultOk);
            EXPECT_EQ (DirectVst3::textOf (text), juce::String (textsAtValues[index][value > 0.0 ? 4 : 0]))
                << testdata::parameterKeys[index] << " at " << value;
        }
    }
}

TEST (Vst3Texts, ATextMapsBackToAValueThatShowsIt)
{
    // Every text shown at the five values, and typed forms of it, through JUCE's hosting
    // (getValueForText reaches getParamValueByString): the value given back shows the same text.
    // Oversampling shows a stage count while its value sets a factor between the stages, so no text
    // of it stands for one value: the edit controller refuses them.
    const BuiltPlugin built{ hostkit::Format::vst3 };
    auto plugin = built.load (goodRate, 512);
    ASSERT_NE (plugin, nullptr);
    const auto parameters = ownParameters (*plugin);
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());

    for (int index = 0; index < 16; ++index)
    {
        auto* parameter = parameters[(size_t) index];
        const auto id = vst3.idOf (testdata::parameterKeys[index]);

        for (int n = 0; n < 5; ++n)
        {
            const juce::String shown (textsAtValues[index][n]);
            const auto number = shown.upToFirstOccurrenceOf (" ", false, false);
            const auto hasNumber = number.containsOnly ("-0123456789.");

            for (const auto& typed :
                 { shown, shown.toUpperCase(), " " + shown + " ", hasNumber ? number : shown })
            {
                Vst::ParamValue value = -1.0;
                const auto result =
                    vst3.controller->getParamValueByString (id, tcharsOf (typed).data(), value);
                const auto context =
                    std::string (testdata::parameterKeys[index]) + ": \"" + typed.toStdString() + "\"";

                if (index == oversamplingIndex)
                {
                    EXPECT_EQ (result, kResultFalse) << context;
                    continue;
                }

                ASSERT_EQ (result, kResultOk) << context;
                EXPECT_GE (value, 0.0) << context;
                EXPECT_LE (value, 1.0) << context;
                EXPECT_EQ (parameter->getText ((float) value, 1024), shown) << context;
                EXPECT_EQ (parameter->getText (parameter->getValueForText (typed), 1024), shown) << context;
            }
        }
    }
}

TEST (Vst3Texts, NumbersBetweenTheTextsMapToTheValueThatShowsThem)
{
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());

    struct Case
    {
        int index;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = { { 0, "45", "45.00 ms" },      { 0, "12.34 ms", "12.34 ms" },
                           { 4, "6.5 kHz", "6.50 kHz" }, { 6, "33.3 %", "33.30 %" },
                           { 9, "-3 dB", "-3.00 dB" },   { 9, "-20.5 dB", "-20.50 dB" },
                           { 1, "1.5", "1.50 s" },       { 1, "2.2 s", "2.20 s" },
                           { 3, "0.33", "0.33 x" },      { 2, "1.5 X", "1.50 x" } };

    for (const auto& c : cases)
    {
        const auto id = vst3.idOf (testdata::parameterKeys[c.index]);
        Vst::ParamValue value = -1.0;
        ASSERT_EQ (vst3.controller->getParamValueByString (id, tcharsOf (c.typed).data(), value), kResultOk)
            << c.typed;
        Vst::String128 text{};
        ASSERT_EQ (vst3.controller->getParamStringByValue (id, value, text), kResultOk);
        EXPECT_EQ (DirectVst3::textOf (text), juce::String (c.shown)) << c.typed;
    }
}

TEST (Vst3Texts, TextsThatNoSingleValueShowsAreRefused)
{
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());

    struct Case
    {
        int index;
        const char* typed;
    };
    const Case cases[] = {
        { 0, "500 ms" },   { 0, "-1 ms" },   { 0, "30 s" },    { 0, "" },         { 0, "abc" },
        { 0, "1e1" },      { 0, "nan" },     { 0, "inf ms" },  { 0, "3..0" },     { 1, "1.6 s" },
        { 1, "0.1 s" },    { 2, "3.00 x" },  { 3, "maximum" }, { 4, "4 kHz" },    { 4, "14 kHz" },
        { 6, "101 %" },    { 7, "maybe" },   { 7, "1" },       { 8, "classic!" }, { 9, "7 dB" },
        { 9, "-1000 dB" }, { 14, "modern" }, { 15, "4 x" },    { 15, "2" },
    };

    for (const auto& c : cases)
    {
        const auto id = vst3.idOf (testdata::parameterKeys[c.index]);
        Vst::ParamValue value = -1.0;
        EXPECT_EQ (vst3.controller->getParamValueByString (id, tcharsOf (c.typed).data(), value),
                   kResultFalse)
            << testdata::parameterKeys[c.index] << ": \"" << c.typed << "\"";
        EXPECT_EQ (value, -1.0) << c.typed;
    }
}

//==============================================================================
// VST3: indexes, counts and pointers outside what the plug-in has
//==============================================================================
namespace
{
/** The edit controller's ID of the first parameter whose flags include `flag`. */
Vst::ParamID idWithFlag (Vst::IEditController& controller, int32 flag)
{
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller.getParameterInfo (i, info) == kResultOk && (info.flags & flag) != 0)
            return info.id;
    }

    ADD_FAILURE() << "no parameter with flag " << flag;
    return Vst::kNoParamId;
}

constexpr int32 lowestIndex = std::numeric_limits<int32>::min();
constexpr int32 highestIndex = std::numeric_limits<int32>::max();
} // namespace

TEST (MisbehavingVst3Host, IndexesCountsAndPointersOutsideWhatThePluginHasAreRefused)
{
    // Each call must come back (no exception, no crash) with an answer that is not success.
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());
    auto& controller = *vst3.controller;
    auto& component = *vst3.component;
    FUnknownPtr<Vst::IUnitInfo> controllerUnits (&controller), componentUnits (&component);
    FUnknownPtr<Vst::IAudioProcessor> processor (&component);
    ASSERT_TRUE (controllerUnits != nullptr && componentUnits != nullptr && processor != nullptr);

    const auto numParameters = controller.getParameterCount();
    const auto numUnits = controllerUnits->getUnitCount();
    const auto numClasses = vst3.factory->countClasses();
    Vst::ProgramListInfo list{};
    ASSERT_EQ (controllerUnits->getProgramListInfo (0, list), kResultOk);
    Vst::SpeakerArrangement stereo[3] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo,
                                          Vst::SpeakerArr::kStereo };

    struct Case
    {
        std::string name;
        std::function<tresult()> call;
    };
    const auto parameterInfo = [&] (int32 index)
    {
        return Case{ "getParameterInfo " + std::to_string (index), [&controller, index]
                     {
                         Vst::ParameterInfo info{};
                         return controller.getParameterInfo (index, info);
                     } };
    };
    const auto unitInfo = [] (Vst::IUnitInfo& units, const char* who, int32 index)
    {
        return Case{ std::string (who) + " getUnitInfo " + std::to_string (index), [&units, index]
                     {
                         Vst::UnitInfo info{};
                         return units.getUnitInfo (index, info);
                     } };
    };
    const auto programName = [&] (Vst::ProgramListID id, int32 index)
    {
        return Case{ "getProgramName " + std::to_string (id) + ", " + std::to_string (index),
                     [&controllerUnits, id, index]
                     {
                         Vst::String128 name{};
                         return controllerUnits->getProgramName (id, index, name);
                     } };
    };
    const auto programNameWithoutPlace =
        [] (Vst::IUnitInfo& units, const char* who, Vst::ProgramListID id, int32 index)
    {
        return Case{ std::string (who) + " getProgramName " + std::to_string (index) +
                         " without a place for it",
                     [&units, id, index] { return units.getProgramName (id, index, nullptr); } };
    };
    const auto queryWithoutPlace = [] (FUnknown& object, const char* who)
    {
        return Case{ std::string (who) + " queryInterface without a place for the interface",
                     [&object] { return object.queryInterface (FUnknown::iid, nullptr); } };
    };
    const auto busInfo = [&] (Vst::MediaType type, Vst::BusDirection direction, int32 index)
    {
        return Case{ "getBusInfo " + std::to_string (type) + ", " + std::to_string (direction) + ", " +
                         std::to_string (index),
                     [&component, type, direction, index]
                     {
                         Vst::BusInfo info{};
                         return component.getBusInfo (type, direction, index, info);
                     } };
    };
    const auto classInfo = [&] (int32 index)
    {
        return Case{ "getClassInfo(2, Unicode) " + std::to_string (index), [&vst3, index]
                     {
                         PClassInfo info{};
                         PClassInfo2 info2{};
                         PClassInfoW infoW{};
                         FUnknownPtr<IPluginFactory2> factory2 (vst3.factory);
                         FUnknownPtr<IPluginFactory3> factory3 (vst3.factory);
                         const auto results = { vst3.factory->getClassInfo (index, &info),
                                                factory2 != nullptr ? factory2->getClassInfo2 (index, &info2)
                                                                    : kResultFalse,
                                                factory3 != nullptr
                                                    ? factory3->getClassInfoUnicode (index, &infoW)
                                                    : kResultFalse };
                         // Success from any of them is success.
                         for (const auto result : results)
                             if (result == kResultOk)
                                 return kResultOk;
                         return kResultFalse;
                     } };
    };

    const Case cases[] = {
        parameterInfo (-1),
        parameterInfo (numParameters),
        parameterInfo (lowestIndex),
        parameterInfo (highestIndex),
        { "getParamStringByValue of an unknown ID",
          [&controller]
          {
              Vst::String128 text{};
              return controller.getParamStringByValue (0x7eadbeef, 0.5, text);
          } },
        { "getParamValueByString of an unknown ID",
          [&controller]
          {
              Vst::ParamValue value = 0.0;
              return controller.getParamValueByString (0x7eadbeef, tcharsOf ("1").data(), value);
          } },
        { "setParamNormalized of an unknown ID",
          [&controller] { return controller.setParamNormalized (0x7eadbeef, 0.5); } },
        unitInfo (*controllerUnits, "controller", -1),
        unitInfo (*controllerUnits, "controller", numUnits),
        unitInfo (*controllerUnits, "controller", lowestIndex),
        unitInfo (*componentUnits, "component", lowestIndex),
        { "getProgramListInfo 1",
          [&controllerUnits]
          {
              Vst::ProgramListInfo info{};
              return controllerUnits->getProgramListInfo (1, info);
          } },
        programName (list.id, -1),
        programName (list.id, list.programCount),
        programName (list.id + 1, 0),
        programNameWithoutPlace (*controllerUnits, "controller", list.id, 0),
        programNameWithoutPlace (*controllerUnits, "controller", list.id, -1),
        programNameWithoutPlace (*componentUnits, "component", list.id, 0),
        programNameWithoutPlace (*componentUnits, "component", list.id, list.programCount),
        { "getControllerClassId without a place for the ID",
          [&component] { return component.getControllerClassId (nullptr); } },
        queryWithoutPlace (component, "component"),
        queryWithoutPlace (controller, "controller"),
        queryWithoutPlace (*vst3.factory, "factory"),
        { "getProgramInfo",
          [&controllerUnits, &list]
          {
              Vst::String128 value{};
              return controllerUnits->getProgramInfo (list.id, -1, "name", value);
          } },
        busInfo (Vst::kAudio, Vst::kInput, -1),
        busInfo (Vst::kAudio, Vst::kOutput, 1),
        busInfo (Vst::kAudio, Vst::kOutput, lowestIndex),
        busInfo (Vst::kEvent, Vst::kInput, 0),
        busInfo (7, Vst::kInput, 0),
        { "activateBus output -1",
          [&component] { return component.activateBus (Vst::kAudio, Vst::kOutput, -1, true); } },
        { "activateBus input 5",
          [&component] { return component.activateBus (Vst::kAudio, Vst::kInput, 5, true); } },
        { "getBusArrangement output 3",
          [&processor]
          {
              Vst::SpeakerArrangement arrangement = 0;
              return processor->getBusArrangement (Vst::kOutput, 3, arrangement);
          } },
        { "getBusArrangement input -1",
          [&processor]
          {
              Vst::SpeakerArrangement arrangement = 0;
              return processor->getBusArrangement (Vst::kInput, -1, arrangement);
          } },
        { "getRoutingInfo",
          [&component]
          {
              Vst::RoutingInfo in{}, out{};
              in.busIndex = -1;
              return component.getRoutingInfo (in, out);
          } },
        { "setBusArrangements with null arrays",
          [&processor] { return processor->setBusArrangements (nullptr, 1, nullptr, 1); } },
        { "setBusArrangements with negative counts",
          [&processor, &stereo] { return processor->setBusArrangements (stereo, -1, stereo, -1); } },
        { "setBusArrangements with more buses than the plug-in has",
          [&processor, &stereo] { return processor->setBusArrangements (stereo, 3, stereo, 3); } },
        classInfo (-1),
        classInfo (numClasses),
        classInfo (lowestIndex),
        { "createInstance without a place for the instance",
          [&vst3]() -> tresult
          {
              PClassInfo info{};
              if (vst3.factory->getClassInfo (0, &info) != kResultOk)
                  return kResultOk; // reported as a failure below
              return vst3.factory->createInstance (info.cid, Vst::IComponent::iid, nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        tresult result = kResultOk;
        EXPECT_NO_THROW (result = c.call()) << c.name;
        EXPECT_NE (result, kResultOk) << c.name;
    }

    // The component still works as it did: its own bus arrangement is still accepted.
    EXPECT_EQ (processor->setBusArrangements (stereo, 1, stereo, 1), kResultOk);
    Vst::ParameterInfo last{};
    EXPECT_EQ (controller.getParameterInfo (numParameters - 1, last), kResultOk);
}

TEST (MisbehavingVst3Host, TheProgramParameterAtValuesOutsideTheRangeNamesTheNearestProgram)
{
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());
    auto& controller = *vst3.controller;
    FUnknownPtr<Vst::IUnitInfo> units (&controller);
    ASSERT_TRUE (units != nullptr);
    Vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    ASSERT_GT (list.programCount, 1);

    const auto programId = idWithFlag (controller, Vst::ParameterInfo::kIsProgramChange);
    const auto nameOf = [&] (int32 index)
    {
        Vst::String128 name{};
        EXPECT_EQ (units->getProgramName (list.id, index, name), kResultOk);
        return DirectVst3::textOf (name);
    };

    struct Case
    {
        double value;
        int32 program;
    };
    const Case cases[] = { { -1.0, 0 },
                           { -1e300, 0 },
                           { std::numeric_limits<double>::quiet_NaN(), 0 },
                           { 1.5, list.programCount - 1 },
                           { 1e300, list.programCount - 1 },
                           { std::numeric_limits<double>::infinity(), list.programCount - 1 } };

    for (const auto& c : cases)
    {
        Vst::String128 text{};
        ASSERT_EQ (controller.getParamStringByValue (programId, c.value, text), kResultOk) << c.value;
        EXPECT_EQ (DirectVst3::textOf (text), nameOf (c.program)) << c.value;
        EXPECT_EQ (controller.normalizedParamToPlain (programId, c.value), (double) c.program) << c.value;
    }
}

//==============================================================================
// VST3: bus buffers that contradict themselves, and arrangements changed without activating again
//==============================================================================
namespace
{
/** Processes `input` into `output` (each as many channels as the buses are given) through one bus each
    way, with the block's ProcessData handed to `change` first; the process call's result. */
tresult processThrough (Vst::IAudioProcessor& processor, juce::AudioBuffer<float>& input,
                        juce::AudioBuffer<float>& output,
                        const std::function<void (Vst::ProcessData&)>& change = {})
{
    Vst::AudioBusBuffers in{}, out{};
    in.numChannels = input.getNumChannels();
    in.channelBuffers32 = const_cast<float**> (input.getArrayOfWritePointers());
    out.numChannels = output.getNumChannels();
    out.channelBuffers32 = const_cast<float**> (output.getArrayOfWritePointers());

    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = output.getNumSamples();
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;

    if (change)
        change (data);

    return processor.process (data);
}

/** A component made from the factory and driven directly: its processor, set up at 48 kHz for blocks
    of up to 512 samples with its buses active. */
struct RawComponent
{
    explicit RawComponent (const DirectVst3& vst3) : component (vst3.createComponent())
    {
        if (component == nullptr)
            return;

        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        if (processor == nullptr)
            return;

        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, 512, goodRate };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    }

    ~RawComponent()
    {
        processor = nullptr;
        if (component != nullptr)
        {
            component->setActive (false);
            component->terminate();
            component->release();
        }
    }

    bool ready() const { return processor != nullptr; }

    tresult process (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        return processThrough (*processor, input, output);
    }

    Vst::IComponent* component = nullptr;
    FUnknownPtr<Vst::IAudioProcessor> processor;
};

/** Sets the audible settings through the edit controller of `vst3` (the component it is connected to). */
void setAudibleSettings (DirectVst3& vst3)
{
    const float values[16] = { 0.1f, 0.5f, 0.5f, 1.0f, 0.75f, 0.75f, 0.6f, 0.0f,
                               1.0f, 0.5f, 0.5f, 0.5f, 0.5f,  0.5f,  0.0f, 0.5f };
    for (int i = 0; i < 16; ++i)
        vst3.controller->setParamNormalized (vst3.idOf (testdata::parameterKeys[i]), values[i]);
}
} // namespace

TEST (MisbehavingVst3Host, BusBuffersThatContradictThemselvesAreRefusedAndTheOutputsSilenced)
{
    // Every case is a block whose buses contradict themselves or the stereo arrangement: it must be
    // refused (not kResultOk), every output channel the host did hand over must be silent, and no
    // channel past what the buses have may be touched. Between them the component must play ordinary
    // blocks as before.
    struct Case
    {
        const char* name;
        std::function<void (Vst::ProcessData&)> change;
        bool outputsReachable; // whether the output channels stay handed over
    };
    Vst::AudioBusBuffers spare[2]{};

    // A bus said to have 64 channels: the block's two channels, then 62 more the stereo bus does not have.
    std::vector<float> beyond (512, 7.0f);
    std::vector<float*> bigBus (64, beyond.data());
    const auto claim64 = [&bigBus] (Vst::AudioBusBuffers& bus)
    {
        bigBus[0] = bus.channelBuffers32[0];
        bigBus[1] = bus.channelBuffers32[1];
        bus.channelBuffers32 = bigBus.data();
        bus.numChannels = 64;
    };

    const Case cases[] = {
        { "one input bus and no array", [] (Vst::ProcessData& d) { d.inputs = nullptr; }, true },
        { "an output bus of -1 channels", [] (Vst::ProcessData& d) { d.outputs[0].numChannels = -1; },
          false },
        { "an input bus of -5 channels", [] (Vst::ProcessData& d) { d.inputs[0].numChannels = -5; }, true },
        { "-1 input buses", [] (Vst::ProcessData& d) { d.numInputs = -1; }, true },
        { "one output bus and no array", [] (Vst::ProcessData& d) { d.outputs = nullptr; }, false },
        { "-3 output buses and no array",
          [] (Vst::ProcessData& d)
          {
              d.numOutputs = -3;
              d.outputs = nullptr;
          },
          false },
        { "a second input bus of the lowest channel count",
          [&spare] (Vst::ProcessData& d)
          {
              spare[0] = d.inputs[0];
              spare[1].numChannels = std::numeric_limits<int32>::min();
              d.inputs = spare;
              d.numInputs = 2;
          },
          true },
        { "an output bus of 64 channels", [&claim64] (Vst::ProcessData& d) { claim64 (d.outputs[0]); },
          true },
        { "an input bus of 64 channels", [&claim64] (Vst::ProcessData& d) { claim64 (d.inputs[0]); }, true },
    };

    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());
    setAudibleSettings (vst3);
    auto& component = *vst3.component;
    FUnknownPtr<Vst::IAudioProcessor> processor (&component);
    ASSERT_TRUE (processor != nullptr);
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, 512, goodRate };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    ASSERT_EQ (component.setActive (true), kResultOk);
    processor->setProcessing (true);

    juce::Random random (28);
    float peak = 0.0f;

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> input (2, 512), output (2, 512);
        fillNoise (input, random);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (output.getWritePointer (channel), 7.0f, 512);

        EXPECT_NE (processThrough (*processor, input, output, c.change), kResultOk) << c.name;

        if (c.outputsReachable)
        {
            EXPECT_EQ (output.getMagnitude (0, 512), 0.0f) << c.name << ": the outputs were not silenced";
        }
        EXPECT_TRUE (std::all_of (beyond.begin(), beyond.end(), [] (float x) { return x == 7.0f; }))
            << c.name << ": a channel the bus does not have was written";

        for (int block = 0; block < 4; ++block)
        {
            fillNoise (input, random);
            ASSERT_EQ (processThrough (*processor, input, output), kResultOk) << "after " << c.name;
            ASSERT_TRUE (allFinite (output)) << "after " << c.name;
            peak = std::max (peak, output.getMagnitude (0, 512));
        }
    }

    EXPECT_GT (peak, 1e-3f) << "no reverb came out";
    processor->setProcessing (false);
    component.setActive (false);
}

TEST (MisbehavingVst3Host, BlocksOfAnotherSampleSizeAreRefusedUntouchedWhateverElseIsWrongWithThem)
{
    // A 32-bit setup, and blocks that say they hold 64-bit samples but carry the setup's float buffers
    // (a host that mixes the two up), with buses that also contradict themselves. Each must be refused
    // as of the wrong size (kResultFalse) before anything is read or written: the outputs, and the
    // samples just past them (as far again as the block, where doubles would reach), keep their values.
    struct Case
    {
        const char* name;
        std::function<void (Vst::ProcessData&)> change;
    };
    const Case cases[] = {
        { "sound buses", [] (Vst::ProcessData&) {} },
        { "one input bus and no array", [] (Vst::ProcessData& d) { d.inputs = nullptr; } },
        { "-1 input buses", [] (Vst::ProcessData& d) { d.numInputs = -1; } },
        { "an output bus of -1 channels", [] (Vst::ProcessData& d) { d.outputs[0].numChannels = -1; } },
    };

    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());
    RawComponent raw (vst3);
    ASSERT_TRUE (raw.ready());
    ASSERT_EQ (raw.component->setActive (true), kResultOk);
    raw.processor->setProcessing (true);
    juce::Random random (30);

    for (const auto& c : cases)
    {
        // Each channel is 1024 samples, of which the block is the first 512.
        juce::AudioBuffer<float> input (2, 1024), output (2, 1024);
        fillNoise (input, random);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (output.getWritePointer (channel), 7.0f, 1024);

        const auto result = processThrough (*raw.processor, input, output,
                                            [&c] (Vst::ProcessData& d)
                                            {
                                                d.numSamples = 512;
                                                d.symbolicSampleSize = Vst::kSample64;
                                                c.change (d);
                                            });

        EXPECT_EQ (result, kResultFalse) << c.name;
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (output.getReadPointer (channel), 1024),
                       juce::Range<float> (7.0f, 7.0f))
                << c.name << ", channel " << channel << ": the outputs were written";
    }

    // The component still plays the setup's blocks.
    juce::AudioBuffer<float> input (2, 512), output (2, 512);
    fillNoise (input, random);
    EXPECT_EQ (raw.process (input, output), kResultOk);
    EXPECT_TRUE (allFinite (output));
}

TEST (MisbehavingVst3Host, ArrangementsChangedWithoutActivatingAgainArePlayedInTheNewLayout)
{
    // Activated, deactivated, then arranged anew: one component goes on to process without being
    // activated again, a twin is activated again first. Both must play the new layout's channels, and
    // alike.
    struct Case
    {
        const char* name;
        Vst::SpeakerArrangement arrangement;
        int numChannels;
    };
    const Case cases[] = { { "7.1.2", Vst::SpeakerArr::k71_2, 10 }, { "5.1", Vst::SpeakerArr::k51, 6 } };

    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());

    for (const auto& c : cases)
    {
        RawComponent hit (vst3), twin (vst3);
        ASSERT_TRUE (hit.ready() && twin.ready()) << c.name;

        for (auto* raw : { &hit, &twin })
        {
            ASSERT_EQ (raw->component->setActive (true), kResultOk);
            ASSERT_EQ (raw->component->setActive (false), kResultOk);
            auto arrangement = c.arrangement;
            ASSERT_EQ (raw->processor->setBusArrangements (&arrangement, 1, &arrangement, 1), kResultOk)
                << c.name;
        }

        ASSERT_EQ (twin.component->setActive (true), kResultOk);
        hit.processor->setProcessing (true);
        twin.processor->setProcessing (true);

        juce::Random random (29);
        float peak = 0.0f;

        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> input (c.numChannels, 512), first (c.numChannels, 512),
                second (c.numChannels, 512);
            fillNoise (input, random);
            auto inputCopy = input;
            ASSERT_EQ (hit.process (input, first), kResultOk) << c.name;
            ASSERT_EQ (twin.process (inputCopy, second), kResultOk) << c.name;
            ASSERT_TRUE (allFinite (first)) << c.name << ", block " << block;
            ASSERT_TRUE (bitIdentical (first, second)) << c.name << ", block " << block;
            peak = std::max (peak, first.getMagnitude (0, 512));
        }

        EXPECT_GT (peak, 1e-3f) << c.name << ": nothing came out";
    }
}

TEST (MisbehavingVst3Host, ArrangementsChangedWhileAnotherThreadGoesOnProcessingAreSafe)
{
    // A host that deactivates the component and arranges its buses anew on one thread while its audio
    // thread goes on processing 7.1.2 blocks (of the prepared length, and longer ones played in
    // pieces). Each block must come back played (in the 7.1.2 layout) or refused (in the stereo one,
    // whose buses have fewer channels than the block), with finite output, and each arrangement must
    // be taken. The buffers the blocks go through are reallocated by every arrangement.
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());
    RawComponent raw (vst3);
    ASSERT_TRUE (raw.ready());
    ASSERT_EQ (raw.component->setActive (true), kResultOk);
    ASSERT_EQ (raw.component->setActive (false), kResultOk);
    raw.processor->setProcessing (true);

    std::atomic<bool> stop{ false };
    std::atomic<int> played{ 0 }, refused{ 0 }, otherAnswers{ 0 }, notFinite{ 0 };

    std::thread audio (
        [&]
        {
            juce::Random random (31);
            juce::AudioBuffer<float> input (10, 1500), output (10, 1500);

            for (int block = 0; !stop; ++block)
            {
                const auto length = block % 3 == 2 ? 1500 : 512;
                fillNoise (input, random);
                output.clear();
                const auto result = processThrough (
                    *raw.processor, input, output, [length] (Vst::ProcessData& d) { d.numSamples = length; });
                (result == kResultOk ? played : result == kInvalidArgument ? refused : otherAnswers)++;
                if (!allFinite (output))
                    ++notFinite;
            }
        });

    // At least 2000 arrangements, and on until the audio thread has had 200 blocks answered (or 20 s).
    int arranged = 0, taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    for (; arranged < 2000 ||
           (played + refused + otherAnswers < 200 && std::chrono::steady_clock::now() < deadline);
         ++arranged)
    {
        auto arrangement = arranged % 2 == 0 ? Vst::SpeakerArr::k71_2 : Vst::SpeakerArr::kStereo;
        if (raw.processor->setBusArrangements (&arrangement, 1, &arrangement, 1) == kResultOk)
            ++taken;
    }

    stop = true;
    audio.join();
    raw.processor->setProcessing (false);

    EXPECT_EQ (taken, arranged);
    EXPECT_EQ (otherAnswers, 0);
    EXPECT_EQ (notFinite, 0);
    EXPECT_GE (played + refused, 200);
}

//==============================================================================
// VST3: states the processor refuses
//==============================================================================
namespace
{
/** A host's stream over bytes in memory, which may lie about its size (ISizeableStream) and may hand
    its bytes over in pieces of at most `piece` bytes. Lives on the stack: reference counts are not
    used to delete it. */
class HostStream : public IBStream, public ISizeableStream
{
public:
    HostStream() = default;
    explicit HostStream (std::vector<char> bytesIn) : bytes (std::move (bytesIn)) {}

    std::vector<char> bytes;
    int64 reportedSize = -1; // the size getStreamSize reports; -1 for the true one
    int32 piece = std::numeric_limits<int32>::max();

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = (int32) std::max<int64> (
            0, std::min<int64> ({ (int64) numBytes, (int64) piece, (int64) bytes.size() - position }));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        bytes.insert (bytes.end(), static_cast<char*> (buffer), static_cast<char*> (buffer) + numBytes);
        position = (int64) bytes.size();
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        position = mode == kIBSeekSet   ? pos
                   : mode == kIBSeekCur ? position + pos
                                        : (int64) bytes.size() + pos;
        position = std::clamp<int64> (position, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = position;
        return kResultOk;
    }
    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = reportedSize >= 0 ? reportedSize : (int64) bytes.size();
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

private:
    int64 position = 0;
};

std::vector<char> componentState (Vst::IComponent& component)
{
    HostStream stream;
    EXPECT_EQ (component.getState (&stream), kResultOk);
    return stream.bytes;
}

/** The length of the plug-in's own block at the start of a component state ("VC2!", a length word, the
    text and its terminator); JUCE's private data follows it. */
size_t pluginBlockSize (const std::vector<char>& state)
{
    if (state.size() < 9)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*> (state.data());
    return ((size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) |
            ((size_t) bytes[7] << 24)) +
           9;
}
} // namespace

TEST (MisbehavingVst3Host, StatesTheProcessorRefusesAreAnsweredAsRefusedAndTheStateKept)
{
    DirectVst3 vst3;
    ASSERT_TRUE (vst3.ready());
    auto& component = *vst3.component;
    const auto initial = componentState (component);

    // The state in use: edited values, and the wrapper's bypass off.
    setAudibleSettings (vst3);
    const auto inUse = componentState (component);
    ASSERT_NE (inUse, initial);

    // The same with the wrapper's bypass on, for a state that holds JUCE's private data alone.
    const auto bypassId = idWithFlag (*vst3.controller, Vst::ParameterInfo::kIsBypass);
    ASSERT_EQ (vst3.controller->setParamNormalized (bypassId, 1.0), kResultOk);
    const auto bypassed = componentState (component);
    ASSERT_EQ (vst3.controller->setParamNormalized (bypassId, 0.0), kResultOk);
    ASSERT_EQ (componentState (component), inUse);
    const auto blockSize = pluginBlockSize (initial);
    ASSERT_GT (blockSize, 9u);
    ASSERT_LT (blockSize, initial.size());

    struct Case
    {
        std::string name;
        HostStream stream;
    };
    std::vector<Case> refused;

    {
        std::vector<char> junk ((size_t) 64 << 20);
        juce::Random random (30);
        for (auto& byte : junk)
            byte = (char) random.nextInt (256);
        refused.push_back ({ "64 MB of junk", HostStream (std::move (junk)) });
    }
    refused.push_back ({ "the last byte cut", HostStream ({ initial.begin(), initial.end() - 1 }) });
    {
        HostStream stream (initial);
        stream.reportedSize = (int64) initial.size() - 20; // the stream's size cuts the state short
        refused.push_back ({ "a stream size 20 bytes short", std::move (stream) });
    }
    for (const std::uint32_t length : { 0u, 1u, 0x7fffffffu, (std::uint32_t) blockSize - 9u + 1u })
    {
        auto lying = initial;
        for (int i = 0; i < 4; ++i)
            lying[(size_t) (4 + i)] = (char) (length >> (8 * i));
        refused.push_back ({ "a block length word of " + std::to_string (length), HostStream (lying) });
    }
    {
        auto lying = initial;
        const auto sizeWordAt = lying.size() - 15 - 8; // before "JUCEPrivateData"
        lying[sizeWordAt + 7] = 0x40;
        refused.push_back ({ "a private data size word of about 2^62", HostStream (lying) });
    }
    refused.push_back (
        { "JUCE's private data alone (bypass on)",
          HostStream ({ bypassed.begin() + (std::ptrdiff_t) pluginBlockSize (bypassed), bypassed.end() }) });

    for (auto& c : refused)
    {
        EXPECT_EQ (component.setState (&c.stream), kResultFalse) << c.name;
        EXPECT_EQ (componentState (component), inUse) << c.name << ": the state in use was not kept";
    }

    // States JUCE writes load as before, from streams that report a size too large or none that is
    // usable, and from one that hands its bytes over in pieces.
    std::vector<Case> applied;
    {
        HostStream stream (initial);
        stream.reportedSize = (int64) initial.size() + 100;
        applied.push_back ({ "a stream size 100 bytes long", std::move (stream) });
    }
    {
        HostStream stream (bypassed);
        stream.reportedSize = 0;
        applied.push_back ({ "a stream size of 0", std::move (stream) });
    }
    {
        HostStream stream (initial);
        stream.piece = 100;
        applied.push_back ({ "a stream read in pieces of 100 bytes", std::move (stream) });
    }
    applied.push_back ({ "the state in use", HostStream (inUse) });

    for (auto& c : applied)
    {
        const auto expected = c.stream.bytes;
        EXPECT_EQ (component.setState (&c.stream), kResultOk) << c.name;
        EXPECT_EQ (componentState (component), expected) << c.name;
    }
}
