#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostkit
{
/** A minimal LV2 host for one stereo plug-in, driving it through its C interface alone: what a host
    may do that JUCE's LV2 hosting never does. Parameters are set by patch:Set messages carrying any
    float (JUCE's hosting keeps them within their declared range), and the state interface is handed
    any property text (JUCE's hosting hands over only what lilv has parsed from a saved state).

    It provides the features the JUCE wrapper requires (urid:map, options with the maximum block
    length, bounded block length) and connects every port, unless a Setup says otherwise (any
    maxBlockLength, ports left unconnected, feature lists a careless host hands over). It can open the
    plug-in's UI in a window of the caller's, and clean up the instance before the UI, as careless hosts
    do. Message thread only (one thread at a time); allocates.
*/
class Lv2DirectHost
{
public:
    /** The port indexes the JUCE wrapper declares for a stereo effect without MIDI. */
    enum Port : std::uint32_t
    {
        audioIn1 = 0,
        audioIn2 = 1,
        audioOut1 = 2,
        audioOut2 = 3,
        controlInPort = 4,
        controlOutPort = 5,
        latencyPort = 6,
        freeWheelingPort = 7,
        enabledPort = 8,
        numPorts = 9
    };

    /** The feature list handed to an instantiate call (the plug-in's or its UI's). */
    enum class Features
    {
        all,            ///< every feature the wrapper requires (and, for a UI, instance access and a parent)
        null,           ///< a NULL pointer instead of a list
        empty,          ///< a list holding only its terminator
        entryWithoutUri ///< every feature, after an entry whose URI is NULL
    };

    /** How the plug-in is instantiated and connected, besides its sample rate. */
    struct Setup
    {
        /** The features instantiate is handed. */
        Features features = Features::all;

        /** Samples of each audio port buffer: the longest block process() runs. */
        int bufferSize = 512;

        /** The maxBlockLength option handed over, whatever a host may send; bufferSize when unset. */
        std::optional<std::int32_t> maxBlockLength;

        /** Ports left unconnected at instantiation (connectAllPorts() connects them later). */
        std::vector<Port> unconnectedPorts;
    };

    /** Loads the shared library of an LV2 bundle directory, instantiates the plug-in `uri` at the rate
        and activates it. Returns nullptr and fills `error` when any step fails. Allocates. */
    static std::unique_ptr<Lv2DirectHost> load (const juce::File& bundle, const juce::String& uri,
                                                double sampleRate, int maxBlockSize, juce::String& error);

    /** As load(), instantiated and connected as `setup` says. Allocates. */
    static std::unique_ptr<Lv2DirectHost> load (const juce::File& bundle, const juce::String& uri,
                                                double sampleRate, const Setup& setup, juce::String& error);

    /** As load(), with the library's descriptor function already in the process (a program that links
        the wrapper itself); `bundle` is only passed on to the plug-in. Allocates. */
    static std::unique_ptr<Lv2DirectHost> create (LV2_Descriptor_Function descriptors,
                                                  const juce::File& bundle, const juce::String& uri,
                                                  double sampleRate, int maxBlockSize, juce::String& error);

    /** As create(), instantiated and connected as `setup` says. Allocates. */
    static std::unique_ptr<Lv2DirectHost> create (LV2_Descriptor_Function descriptors,
                                                  const juce::File& bundle, const juce::String& uri,
                                                  double sampleRate, const Setup& setup, juce::String& error);

    /** Deactivates and deletes the plug-in, then unloads the library. Same thread as the other calls. */
    ~Lv2DirectHost();

    /** Queues a patch:Set of the plug-in's parameter `key` (the property <uri>:<key>) to `value` for the
        next block. Allocates. */
    void setParameter (const juce::String& key, float value);

    /** Runs one block on a stereo buffer in place (at most the buffer size); queued parameter
        messages go with it. The output ports are filled with NaN before the run, so samples the
        plug-in leaves unwritten come back as NaN. Allocates nothing in the host (the plug-in's run is
        its own). */
    void process (juce::AudioBuffer<float>& buffer);

    /** Connects every port, those left unconnected at instantiation included. */
    void connectAllPorts();

    /** Asks the plug-in to save its state; returns its StateString property's text (empty when it
        stored none) and puts the save's status in `status` when given. The host's store callback
        answers `storeAnswer` to every property (and keeps none unless it is LV2_STATE_SUCCESS).
        Allocates. */
    std::string saveStateString (LV2_State_Status* status = nullptr,
                                 LV2_State_Status storeAnswer = LV2_STATE_SUCCESS);

    /** A property of a state handed to the plug-in's restore. */
    struct Property
    {
        std::string key;  ///< the property's URI, after the plug-in's URI and a colon ("StateString")
        std::string type; ///< the URI of its type (LV2_ATOM__String, ...)
        std::vector<char> bytes;
    };

    /** Hands the plug-in a state holding exactly `state`; returns the status its restore answers.
        Allocates. */
    LV2_State_Status restoreProperties (const std::vector<Property>& state);

    /** Hands the plug-in a state whose StateString property (an atom:String) holds `text`, and nothing
        else; returns the status its restore answers. Allocates. */
    LV2_State_Status restoreStateString (const std::string& text);

    /** Hands the plug-in a state whose Program property (an atom:Int) holds `program`. Allocates. */
    LV2_State_Status restoreProgram (std::int32_t program);

    /** Deactivates and cleans up the plug-in instance now, before any UI still open is closed (as a
        careless host may); the library stays loaded until this object goes. */
    void cleanupInstance();

    /** Instantiates the plug-in's UI (from the library's lv2ui_descriptor) inside the native window
        `parent`, with instance access to this instance, urid:map and options (or the feature list
        `features` names). Returns the UI's handle, which stays open until closeUi() or this object's
        destructor; nullptr, with `error` filled, when the library has no UI or its instantiate answered
        NULL. The calling thread becomes the UI's message thread. Allocates. */
    LV2UI_Handle openUi (void* parent, juce::String& error, Features features = Features::all);

    /** Runs the UI's idle interface once (its host-driven event loop); returns what it answered (1 when
        the UI has none). Same thread as openUi(). */
    int idleUi (LV2UI_Handle ui);

    /** Cleans up a UI that openUi() opened (any other handle, nullptr included, is ignored). Same thread
        as openUi(). */
    void closeUi (LV2UI_Handle ui);

    /** The widget (the native window) that a UI openUi() opened handed back; nullptr for any other handle.
        Allocates nothing. */
    LV2UI_Widget getUiWidget (LV2UI_Handle ui) const noexcept;

    /** The plug-in's descriptor, for calls the other members do not make. */
    const LV2_Descriptor* getDescriptor() const noexcept { return descriptor; }

    /** The plug-in's instance handle (nullptr after cleanupInstance()). */
    LV2_Handle getInstance() const noexcept { return instance; }

    /** The plug-in's state interface (nullptr when it has none). */
    const LV2_State_Interface* getStateInterface() const noexcept { return state; }

    /** The UI's descriptor, once openUi() has looked it up (nullptr before, or when there is none). */
    const LV2UI_Descriptor* getUiDescriptor() const noexcept { return uiDescriptor; }

    /** The features handed to the plug-in's instantiate (NULL-terminated). */
    const LV2_Feature* const* getFeatures() const noexcept { return features.data(); }

private:
    Lv2DirectHost() = default;

    bool instantiate (LV2_Descriptor_Function descriptors, const juce::File& bundle, const juce::String& uri,
                      double sampleRate, const Setup& setup, juce::String& error);
    void connect (Port port);
    std::uint32_t map (const char* uri);

    const LV2_Feature* const* featuresFor (Features kind, std::vector<const LV2_Feature*>& complete,
                                           std::vector<const LV2_Feature*>& afterNullEntry);
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid);
    static LV2_State_Status storeProperty (LV2_State_Handle handle, std::uint32_t key, const void* value,
                                           size_t size, std::uint32_t type, std::uint32_t flags);
    static const void* retrieveProperty (LV2_State_Handle handle, std::uint32_t key, size_t* size,
                                         std::uint32_t* type, std::uint32_t* flags);

    juce::DynamicLibrary library;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::string pluginUri;

    std::map<std::string, std::uint32_t> urids;
    std::vector<std::string> uris; // by URID - 1
    LV2_URID_Map mapFeatureData{};
    LV2_URID_Unmap unmapFeatureData{};
    std::int32_t maxBlock = 0; // the option's value
    int bufferSize = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::vector<const LV2_Feature*> featuresAfterNullEntry; // for Features::entryWithoutUri
    LV2_Feature featureWithoutUri{ nullptr, nullptr };
    const LV2_Feature* const emptyFeatures[1] = { nullptr };

    // The UI: its descriptor, the features its instantiate is handed, the UIs open.
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    std::string bundlePath;
    void* uiParent = nullptr;
    std::vector<LV2_Feature> uiFeatureList;
    std::vector<const LV2_Feature*> uiFeatures, uiFeaturesAfterNullEntry;
    std::vector<std::pair<LV2UI_Handle, LV2UI_Widget>> openUis; // each UI and its widget
    LV2_State_Status storeAnswer = LV2_STATE_SUCCESS;

    // Port buffers: atom sequences are 64-bit aligned.
    std::vector<std::uint64_t> controlIn, controlOut;
    std::vector<float> audioIn[2], audioOut[2];
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::vector<std::pair<std::uint32_t, float>> pendingSets;

    // The state a save stores into, or a restore retrieves from.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::vector<char>>> properties; // key: type, bytes
};
} // namespace hostkit
