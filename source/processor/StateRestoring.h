#pragma once

namespace tolvmark
{
/** Restores of saved state and programs that say whether they were applied.

    JUCE declares setStateInformation and setCurrentProgram without a result, so a format wrapper cannot
    tell a host that the state it handed over was refused. A processor that implements this interface
    answers that question; the VST3 and LV2 wrappers (patched) find it with a dynamic_cast on the
    processor, call it instead of the void calls, and report a refusal to the host as one.
*/
class StateRestoring
{
public:
    /** Destroys the interface. */
    virtual ~StateRestoring() = default;

    /** Restores a saved-state block exactly as setStateInformation does. True when the block was
        applied (it is in the plug-in's form and names at least one value or the program index); false,
        with the state in use kept, when it was refused. Message thread (or a host thread that restores
        state); allocates nothing of its own. */
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;

    /** Applies a factory program exactly as setCurrentProgram does. True when the program was applied;
        false, with the state in use kept, when it was ignored (no such program, or too soon after
        construction). Message thread; no allocation. */
    virtual bool restoreProgram (int index) = 0;

protected:
    StateRestoring() = default;
    StateRestoring (const StateRestoring&) = default;
    StateRestoring& operator= (const StateRestoring&) = default;
};
} // namespace tolvmark
