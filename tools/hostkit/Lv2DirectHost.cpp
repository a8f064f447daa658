/*
 * Hosts one LV2 plug-in directly from its bundle. load finds a shared library and its
 * lv2_descriptor, and instantiate picks the descriptor whose URI matches, builds the URID map and
 * unmap, the options and the feature arrays, sizes the port buffers, connects the ports and
 * activates the plug-in. process forges the queued patch:Set messages into the control input
 * sequence, copies up to two audio channels in, runs one block and copies the outputs back. UIs
 * from the same library are tracked in openUis and closed before the instance is cleaned up. State
 * save and restore go through the plug-in's state interface, with properties kept in a map keyed
 * by URID.
 */
#include "Lv2DirectHost.h"

// The LV2 headers' inline functions do not build cleanly with every warning on.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses", "-Wcast-align", "-Wsign-conversion")
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/patch/patch.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <cstring>
#include <limits>

namespace hostkit
{
namespace
{
/** Bytes of each atom sequence port buffer (the plug-in asks for at least 8192). */
constexpr size_t sequenceBytes = 16384;
} // namespace

std::unique_ptr<Lv2DirectHost> Lv2DirectHost::load (const juce::File& bundle, const juce::String& uri,
                                                    double sampleRate, int maxBlockSize, juce::String& error)
{
    Setup setup;
    setup.bufferSize = maxBlockSize;
    return load (bundle, uri, sampleRate, setup, error);
}

std::unique_ptr<Lv2DirectHost> Lv2DirectHost::load (const juce::File& bundle, const juce::String& uri,
                                                    double sampleRate, const Setup& setup,
                                                    juce::String& error)
{
    // Searches non-recursively, and only the first library found is used.
    const auto libraries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");

    if (libraries.isEmpty())
    {
        error = "no shared library in " + bundle.getFullPathName();
        return nullptr;
    }

    // If any later step fails, the unique_ptr deletes the host, and the destructor's cleanup then
    // returns early because no instance exists.
    std::unique_ptr<Lv2DirectHost> host (new Lv2DirectHost());

    if (!host->library.open (libraries.getFirst().getFullPathName()))
    {
        error = "cannot open " + libraries.getFirst().getFullPathName();
        return nullptr;
    }

    const auto descriptors =
        reinterpret_cast<LV2_Descriptor_Function> (host->library.getFunction ("lv2_descriptor"));

    if (descriptors == nullptr)
    {
        error = "no lv2_descriptor in " + libraries.getFirst().getFullPathName();
        return nullptr;
    }

    if (!host->instantiate (descriptors, bundle, uri, sampleRate, setup, error))
        return nullptr;

    return host;
}

std::unique_ptr<Lv2DirectHost> Lv2DirectHost::create (LV2_Descriptor_Function descriptors,
                                                      const juce::File& bundle, const juce::String& uri,
                                                      double sampleRate, int maxBlockSize,
                                                      juce::String& error)
{
    Setup setup;
    setup.bufferSize = maxBlockSize;
    return create (descriptors, bundle, uri, sampleRate, setup, error);
}

std::unique_ptr<Lv2DirectHost> Lv2DirectHost::create (LV2_Descriptor_Function descriptors,
                                                      const juce::File& bundle, const juce::String& uri,
                                                      double sampleRate, const Setup& setup,
                                                      juce::String& error)
{
    std::unique_ptr<Lv2DirectHost> host (new Lv2DirectHost());

    if (!host->instantiate (descriptors, bundle, uri, sampleRate, setup, error))
        return nullptr;

    return host;
}

bool Lv2DirectHost::instantiate (LV2_Descriptor_Function descriptors, const juce::File& bundle,
                                 const juce::String& uri, double sampleRate, const Setup& setup,
                                 juce::String& error)
{
    pluginUri = uri.toStdString();

    // Walks the descriptor list until one matches `uri`; a null entry ends the list and fails the
    // load.
    for (std::uint32_t i = 0; descriptor == nullptr; ++i)
    {
        const auto* candidate = descriptors (i);

        if (candidate == nullptr)
        {
            error = "the library has no plug-in " + uri;
            return false;
        }

        if (pluginUri == candidate->URI)
            descriptor = candidate;
    }

    // The map and unmap handles point at this object, so the host must stay at one address for as
    // long as the plug-in may call them.
    mapFeatureData = { this, mapUri };
    unmapFeatureData = { this, unmapUrid };
    // A negative buffer size becomes 0.
    bufferSize = std::max (0, setup.bufferSize);
    // Options hold a pointer to maxBlock, so the value must stay in this member. It defaults to
    // the buffer size.
    maxBlock = setup.maxBlockLength.value_or (bufferSize);
    // The all-zero second entry terminates the options list.
    options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock),
                  map (LV2_ATOM__Int), &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    featureList = { { LV2_URID__map, &mapFeatureData },
                    { LV2_URID__unmap, &unmapFeatureData },
                    { LV2_OPTIONS__options, options.data() },
                    { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    // The features vector points into featureList and ends with a null entry, as the feature array
    // passed to instantiate must.
    for (auto& feature : featureList)
        features.push_back (&feature);
    features.push_back (nullptr);

    // Passed with a trailing slash as the bundle path, and kept as a member because the UI
    // receives the same string.
    bundlePath = (bundle.getFullPathName() + "/").toStdString();
    instance = descriptor->instantiate (descriptor, sampleRate, bundlePath.c_str(),
                                        featuresFor (setup.features, features, featuresAfterNullEntry));

    if (instance == nullptr)
    {
        error = "the plug-in did not instantiate";
        return false;
    }

    if (descriptor->extension_data != nullptr)
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

    // The sequence buffers are vectors of uint64_t so atom data is 8-byte aligned: 16384 / 8 gives
    // 2048 words, which is exactly sequenceBytes.
    controlIn.assign (sequenceBytes / sizeof (std::uint64_t), 0);
    controlOut.assign (sequenceBytes / sizeof (std::uint64_t), 0);
    for (auto* buffers : { audioIn, audioOut })
        for (int channel = 0; channel < 2; ++channel)
            buffers[channel].assign ((size_t) bufferSize, 0.0f);

    // Ports listed in unconnectedPorts are left unconnected.
    for (std::uint32_t port = 0; port < numPorts; ++port)
        if (std::find (setup.unconnectedPorts.begin(), setup.unconnectedPorts.end(), port) ==
            setup.unconnectedPorts.end())
            connect ((Port) port);

    if (descriptor->activate != nullptr)
        descriptor->activate (instance);

    return true;
}

const LV2_Feature* const* Lv2DirectHost::featuresFor (Features kind,
                                                      std::vector<const LV2_Feature*>& complete,
                                                      std::vector<const LV2_Feature*>& afterNullEntry)
{
    switch (kind)
    {
        // null passes no array and empty passes emptyFeatures. entryWithoutUri puts
        // featureWithoutUri before every complete entry, including its null terminator. all passes
        // the complete list.
        case Features::null:
            return nullptr;
        case Features::empty:
            return emptyFeatures;
        case Features::entryWithoutUri:
        {
            afterNullEntry = { &featureWithoutUri };
            afterNullEntry.insert (afterNullEntry.end(), complete.begin(), complete.end());
            return afterNullEntry.data();
        }
        case Features::all:
            break;
    }

    return complete.data();
}

void Lv2DirectHost::connect (Port port)
{
    void* data = nullptr;

    switch (port)
    {
        case audioIn1:
        case audioIn2:
            // `port - audioIn1` gives channel 0 or 1, which relies on the two input ports, and
            // likewise the two output ports, being consecutive values.
            data = audioIn[port - audioIn1].data();
            break;
        case audioOut1:
        case audioOut2:
            data = audioOut[port - audioOut1].data();
            break;
        case controlInPort:
            data = controlIn.data();
            break;
        case controlOutPort:
            data = controlOut.data();
            break;
        case latencyPort:
            data = &latency;
            break;
        case freeWheelingPort:
            data = &freeWheeling;
            break;
        case enabledPort:
            data = &enabled;
            break;
        // numPorts is no port at all, so nothing is connected.
        case numPorts:
            return;
    }

    descriptor->connect_port (instance, port, data);
}

void Lv2DirectHost::connectAllPorts()
{
    for (std::uint32_t port = 0; port < numPorts; ++port)
        connect ((Port) port);
}

Lv2DirectHost::~Lv2DirectHost()
{
    // closeUi removes the entry it closes, so the loop ends. Every UI is cleaned up before the
    // instance it was given access to.
    while (!openUis.empty())
        closeUi (openUis.back().first);

    cleanupInstance();
}

void Lv2DirectHost::cleanupInstance()
{
    // Clearing instance at the end makes a second call do nothing.
    if (instance == nullptr)
        return;

    if (descriptor->deactivate != nullptr)
        descriptor->deactivate (instance);

    descriptor->cleanup (instance);
    instance = nullptr;
}

LV2UI_Handle Lv2DirectHost::openUi (void* parent, juce::String& error, Features kind)
{
    if (uiDescriptor == nullptr)
    {
        const auto uiDescriptors =
            reinterpret_cast<LV2UI_DescriptorFunction> (library.getFunction ("lv2ui_descriptor"));

        // The first UI descriptor of the library is taken and kept across calls; later entries are
        // never looked at.
        for (std::uint32_t i = 0; uiDescriptors != nullptr && uiDescriptor == nullptr; ++i)
        {
            const auto* candidate = uiDescriptors (i);

            if (candidate == nullptr)
                break;

            uiDescriptor = candidate;
        }

        if (uiDescriptor == nullptr)
        {
            error = "the library has no UI";
            return nullptr;
        }
    }

    uiParent = parent;
    // Rebuilt on each open, giving the UI access to the instance and the parent window along with
    // the same map, unmap and options the plug-in has.
    uiFeatureList = { { LV2_INSTANCE_ACCESS_URI, instance },
                      { LV2_UI__parent, uiParent },
                      { LV2_URID__map, &mapFeatureData },
                      { LV2_URID__unmap, &unmapFeatureData },
                      { LV2_OPTIONS__options, options.data() } };
    uiFeatures.clear();
    for (auto& feature : uiFeatureList)
        uiFeatures.push_back (&feature);
    uiFeatures.push_back (nullptr);

    LV2UI_Widget widget = nullptr;
    // The write function ignores everything, so a UI's writes to ports never reach the plug-in.
    const auto ui = uiDescriptor->instantiate (
        uiDescriptor, pluginUri.c_str(), bundlePath.c_str(),
        [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}, this, &widget,
        featuresFor (kind, uiFeatures, uiFeaturesAfterNullEntry));

    if (ui == nullptr)
    {
        error = "the UI did not instantiate";
        return nullptr;
    }

    openUis.emplace_back (ui, widget);
    return ui;
}

int Lv2DirectHost::idleUi (LV2UI_Handle ui)
{
    const auto* idle =
        uiDescriptor->extension_data != nullptr
            ? static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface))
            : nullptr;
    // Returns 1 when the UI has no idle interface. uiDescriptor must already be set by a
    // successful openUi.
    return idle != nullptr ? idle->idle (ui) : 1;
}

void Lv2DirectHost::closeUi (LV2UI_Handle ui)
{
    const auto found =
        std::find_if (openUis.begin(), openUis.end(), [ui] (const auto& open) { return open.first == ui; });

    // An unknown or already closed handle is ignored, so closing twice does nothing.
    if (found == openUis.end())
        return;

    openUis.erase (found);
    uiDescriptor->cleanup (ui);
}

LV2UI_Widget Lv2DirectHost::getUiWidget (LV2UI_Handle ui) const noexcept
{
    for (const auto& [handle, widget] : openUis)
        if (handle == ui)
            return widget;

    return nullptr;
}

std::uint32_t Lv2DirectHost::map (const char* uri)
{
    const auto found = urids.find (uri);

    if (found != urids.end())
        return found->second;

    // URIDs start at 1: the first new URI gets 1 and the next gets 2. unmapUrid reads `uris[urid -
    // 1]`.
    uris.emplace_back (uri);
    const auto urid = (std::uint32_t) uris.size();
    urids.emplace (uri, urid);
    return urid;
}

LV2_URID Lv2DirectHost::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2DirectHost*> (handle)->map (uri);
}

const char* Lv2DirectHost::unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<Lv2DirectHost*> (handle)->uris;
    // 0 and any value past the count give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

void Lv2DirectHost::setParameter (const juce::String& key, float value)
{
    // The key is joined to the plug-in URI with ":", mapped, and queued until the next process
    // call.
    pendingSets.emplace_back (map ((pluginUri + ":" + key.toStdString()).c_str()), value);
}

void Lv2DirectHost::process (juce::AudioBuffer<float>& buffer)
{
    // Never runs more frames than the port buffers hold.
    const int numSamples = std::min (buffer.getNumSamples(), bufferSize);

    // The input sequence: one patch:Set per queued value, at the block's first frame.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapFeatureData);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (controlIn.data()), sequenceBytes);
    LV2_Atom_Forge_Frame sequenceFrame;
    // Event times in this sequence are counted in frames.
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, map (LV2_ATOM__frameTime));

    for (const auto& [property, value] : pendingSets)
    {
        LV2_Atom_Forge_Frame objectFrame;
        // Every queued set goes at frame 0, in the order it was queued.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    // Cleared so that each value is sent in exactly one block.
    pendingSets.clear();

    // The output sequence: an empty one whose size is the room the plug-in may write into.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOut.data());
    // The size tells the plug-in how much room it has after the atom header.
    out->atom.type = 0;
    out->atom.size = (std::uint32_t) (sequenceBytes - sizeof (LV2_Atom));

    // For a mono buffer, both inputs read channel 0.
    for (int channel = 0; channel < 2; ++channel)
        std::copy (buffer.getReadPointer (std::min (channel, buffer.getNumChannels() - 1)),
                   buffer.getReadPointer (std::min (channel, buffer.getNumChannels() - 1)) + numSamples,
                   audioIn[channel].begin());

    // Outputs start as NaN, so any sample the plug-in did not write stands out.
    for (auto& channel : audioOut)
        std::fill (channel.begin(), channel.end(), std::numeric_limits<float>::quiet_NaN());

    descriptor->run (instance, (std::uint32_t) numSamples);

    // Writes back only as many channels as the buffer has, up to two; samples past numSamples keep
    // their values.
    for (int channel = 0; channel < std::min (2, buffer.getNumChannels()); ++channel)
        std::copy (audioOut[channel].begin(), audioOut[channel].begin() + numSamples,
                   buffer.getWritePointer (channel));
}

LV2_State_Status Lv2DirectHost::storeProperty (LV2_State_Handle handle, std::uint32_t key, const void* value,
                                               size_t size, std::uint32_t type, std::uint32_t)
{
    auto& host = *static_cast<Lv2DirectHost*> (handle);

    // storeAnswer lets a caller make every store fail with a chosen status, in which case nothing
    // is kept.
    if (host.storeAnswer != LV2_STATE_SUCCESS)
        return host.storeAnswer;

    const auto* bytes = static_cast<const char*> (value);
    // A later store with the same key replaces the earlier one.
    host.properties[key] = { type, std::vector<char> (bytes, bytes + size) };
    return LV2_STATE_SUCCESS;
}

const void* Lv2DirectHost::retrieveProperty (LV2_State_Handle handle, std::uint32_t key, size_t* size,
                                             std::uint32_t* type, std::uint32_t* flags)
{
    auto& properties = static_cast<Lv2DirectHost*> (handle)->properties;
    const auto found = properties.find (key);

    if (found == properties.end())
        return nullptr;

    *size = found->second.second.size();
    *type = found->second.first;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // Points into the properties map, so the data stays valid until the map is next cleared or
    // that key is stored again.
    return found->second.second.data();
}

std::string Lv2DirectHost::saveStateString (LV2_State_Status* status, LV2_State_Status answer)
{
    properties.clear();
    storeAnswer = answer;
    // Always passes the complete feature list, whatever kind was used to instantiate.
    const auto result = state != nullptr ? state->save (instance, storeProperty, this, 0, features.data())
                                         : LV2_STATE_ERR_NO_FEATURE;
    if (status != nullptr)
        *status = result;

    const auto found = properties.find (map ((pluginUri + ":StateString").c_str()));

    // An absent property or one with zero bytes gives an empty string.
    if (found == properties.end() || found->second.second.empty())
        return {};

    const auto& bytes = found->second.second;
    // strnlen stops at the first zero byte or at the end, so the terminator is left out and bytes
    // without one are used whole.
    return std::string (bytes.data(), strnlen (bytes.data(), bytes.size()));
}

LV2_State_Status Lv2DirectHost::restoreProperties (const std::vector<Property>& given)
{
    properties.clear();

    // Keys and type URIs are mapped the same way save maps them, so retrieveProperty finds each
    // one by URID.
    for (const auto& property : given)
        properties[map ((pluginUri + ":" + property.key).c_str())] = { map (property.type.c_str()),
                                                                       property.bytes };

    return state != nullptr ? state->restore (instance, retrieveProperty, this, 0, features.data())
                            : LV2_STATE_ERR_NO_FEATURE;
}

LV2_State_Status Lv2DirectHost::restoreStateString (const std::string& text)
{
    std::vector<char> bytes (text.begin(), text.end());
    bytes.push_back (0); // an atom:String's size counts its terminator
    return restoreProperties ({ { "StateString", LV2_ATOM__String, std::move (bytes) } });
}

LV2_State_Status Lv2DirectHost::restoreProgram (std::int32_t program)
{
    // The four bytes of the int are stored in host byte order.
    const auto* bytes = reinterpret_cast<const char*> (&program);
    return restoreProperties (
        { { "Program", LV2_ATOM__Int, std::vector<char> (bytes, bytes + sizeof (program)) } });
}
} // namespace hostkit
