// libFuzzer target: the VST3 wrapper's state handling, on whole component states.
//
// The target has the (patched) VST3 wrapper compiled in, as the plug-in binary has, and drives it only
// through its VST3 entry point and interfaces: every input is handed to one component as its state
// (IComponent::setState), JUCE's private-data trailer and all. Besides the sanitizers' own checks (and
// libFuzzer's, which reports an exception that leaves the call), a state the component accepts must
// begin with a block the plug-in's reader takes (one that names a value or the program), a state it
// refuses must leave the state it had exactly as it was, the state the component saves next must hold the
// plug-in's block with every value normalised, and a good state handed over after it must be accepted and
// come back exactly.

#include "StateBlockCheck.h"
#include "Vst3ComponentEntry.h"

#include "processor/StateBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check (bool condition)
{
    if (!condition)
        std::abort();
}

juce::MemoryBlock stateOf (Steinberg::Vst::IComponent& component)
{
    Steinberg::MemoryStream stream;
    check (component.getState (&stream) == Steinberg::kResultOk);
    return juce::MemoryBlock (stream.getData(), (size_t) stream.getSize());
}

Steinberg::tresult handOver (Steinberg::Vst::IComponent& component, const void* data, size_t size)
{
    // The stream reads the input in place.
    Steinberg::MemoryStream stream (const_cast<void*> (data), (Steinberg::TSize) size);
    return component.setState (&stream);
}

struct Component
{
    Steinberg::Vst::IComponent* component = nullptr;
    juce::MemoryBlock good;
    int programCount = 0;
};

Component& theComponent()
{
    // One component for the whole run, as a host keeps one through a session.
    static Component c = []
    {
        Component made;
        made.component = createInitialisedComponent();
        check (made.component != nullptr);
        made.good = stateOf (*made.component);

        Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (made.component);
        Steinberg::Vst::ProgramListInfo list{};
        check (units != nullptr && units->getProgramListInfo (0, list) == Steinberg::kResultOk);
        made.programCount = list.programCount;
        return made;
    }();

    return c;
}

/** The plug-in's block at the start of a component state, read as the plug-in writes it: magic, length
    word, text, terminator; every parameter attribute between 0 and 1. */
bool holdsANormalisedBlock (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const unsigned char*> (state.getData());

    if (state.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return false;

    const auto length =
        (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);

    if (length + 9 > state.getSize())
        return false;

    return isANormalisedStateBlock (bytes, (int) (length + 9));
}

/** Whether a component state begins with a block (magic, length word, text, terminator) that the
    plug-in's reader takes and that names a value or the program: what any state the plug-in applies
    begins with. */
bool beginsWithAnAcceptedBlock (const std::uint8_t* bytes, size_t size, int programCount)
{
    if (size < 9)
        return false;

    const auto length =
        (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);

    if (length > size - 9)
        return false;

    const auto settings = tolvmark::readStateBlock (bytes, length + 9, programCount);

    if (!settings.has_value())
        return false;

    for (const auto& value : settings->values)
        if (value.has_value())
            return true;

    return settings->program.has_value();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& c = theComponent();
    const auto before = stateOf (*c.component);

    const auto result = handOver (*c.component, data, size);
    const auto after = stateOf (*c.component);
    check (result != Steinberg::kResultOk || beginsWithAnAcceptedBlock (data, size, c.programCount));
    check (result == Steinberg::kResultOk || after == before);
    check (holdsANormalisedBlock (after));

    check (handOver (*c.component, c.good.getData(), c.good.getSize()) == Steinberg::kResultOk);
    check (stateOf (*c.component) == c.good);

    return 0;
}
