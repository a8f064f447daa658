// tolvmark_render: runs a WAV (or AIFF) file through the built Tolv_mark plug-in, loaded with JUCE's
// plug-in hosting exactly as a host loads it.
//
//   tolvmark_render --plugin <Tolv_mark.vst3|Tolv_mark.lv2> --in dry.wav --out wet.wav
//                   [--program <index or name>] [--float]
//   tolvmark_render --make-dry dry.wav
//
// A program index counts the programs as the format's hosting lists them (JUCE's LV2 hosting lists the
// presets in another order than the VST3's programs); a name is the same in both.
//
// The rendered file carries the input followed by the reverb's tail. Mono and stereo files are rendered
// in stereo (a mono file feeds both inputs); 6- and 10-channel files in 5.1 and 7.1.2, their channels
// taken in the order of the plug-in's layout. Whatever the tool cannot render as the file asks (another
// channel count, a rate the plug-in does not run at, a file shorter than its header says, an unknown
// program) is refused with one line on standard error and a non-zero exit status, before the output
// file is touched; the output never replaces the input, under any name.

#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>

namespace
{
// The sample rates the plug-in's wrappers prepare for; they run at another rate than asked outside it.
constexpr double lowestSampleRate = 1000.0;
constexpr double highestSampleRate = 1.0e7;

constexpr int blockSize = 512;
constexpr double tailSeconds = 3.0;

int fail (const juce::String& message)
{
    std::cerr << "tolvmark_render: " << message << std::endl;
    return 1;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// A short, dry test phrase: plucked notes, a snare-like noise burst and a few clicks, all made here.
juce::AudioBuffer<float> synthesiseDrySound (double sampleRate)
{
    const int length = (int) (sampleRate * 4.0);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();

    juce::Random random (20261210);
    const double notes[] = { 220.0, 277.18, 329.63, 440.0, 329.63, 277.18 };

    for (int n = 0; n < 6; ++n)
    {
        const int start = (int) (sampleRate * (0.1 + 0.35 * n));
        const double frequency = notes[n];

        for (int i = 0; i < (int) (sampleRate * 0.3) && start + i < length; ++i)
        {
            const double t = i / sampleRate;
            const double envelope = std::exp (-t * 9.0);
            const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t) +
                                0.4 * std::sin (4.0 * juce::MathConstants<double>::pi * frequency * t);
            const auto sample = (float) (0.35 * envelope * tone);
            audio.addSample (0, start + i, sample * (n % 2 == 0 ? 1.0f : 0.6f));
            audio.addSample (1, start + i, sample * (n % 2 == 0 ? 0.6f : 1.0f));
        }
    }

    for (int hit = 0; hit < 2; ++hit)
    {
        const int start = (int) (sampleRate * (2.4 + 0.5 * hit));

        for (int i = 0; i < (int) (sampleRate * 0.12); ++i)
        {
            const double t = i / sampleRate;
            const auto sample = (float) (0.5 * std::exp (-t * 30.0) * (random.nextDouble() * 2.0 - 1.0));
            audio.addSample (0, start + i, sample);
            audio.addSample (1, start + i, sample);
        }
    }

    for (int click = 0; click < 3; ++click)
    {
        const int position = (int) (sampleRate * (3.5 + 0.1 * click));
        audio.setSample (0, position, 0.8f);
        audio.setSample (1, position, 0.8f);
    }

    return audio;
}

struct Options
{
    juce::String plugin, in, out, program, makeDry;
    bool floatOutput = false;
};

// Every argument must be one the tool knows: a mistyped option would otherwise be dropped silently.
std::optional<Options> parseArguments (int argc, char* argv[], juce::String& error)
{
    Options options;
    const std::pair<const char*, juce::String*> valued[] = { { "--plugin", &options.plugin },
                                                             { "--in", &options.in },
                                                             { "--out", &options.out },
                                                             { "--program", &options.program },
                                                             { "--make-dry", &options.makeDry } };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument = juce::CharPointer_UTF8 (argv[i]);

        if (argument == "--float")
        {
            options.floatOutput = true;
            continue;
        }

        const auto* option = std::find_if (std::begin (valued), std::end (valued),
                                           [&] (const auto& entry) { return argument == entry.first; });

        if (option == std::end (valued))
        {
            error = "unknown argument " + argument.quoted();
            return std::nullopt;
        }

        if (i + 1 >= argc || juce::String (juce::CharPointer_UTF8 (argv[i + 1])).isEmpty())
        {
            error = argument + " needs a value";
            return std::nullopt;
        }

        if (option->second->isNotEmpty())
        {
            error = argument + " is given twice";
            return std::nullopt;
        }

        *option->second = juce::CharPointer_UTF8 (argv[++i]);
    }

    return options;
}

// True when the two names lead to one file: the same path, or (when both exist) the same file on disk
// through another relative path, a symbolic link or a hard link.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    std::error_code error;
    return std::filesystem::equivalent (std::filesystem::u8path (a.getFullPathName().toStdString()),
                                        std::filesystem::u8path (b.getFullPathName().toStdString()), error);
}

// Passes reads through to a stream and remembers whether one of them came back short: JUCE's WAV and
// AIFF readers trust the length in the header and fill what the file lacks with silence.
class ShortReadWatcher final : public juce::InputStream
{
public:
    /** Watches the reads from a stream, which it owns from now on. */
    explicit ShortReadWatcher (std::unique_ptr<juce::InputStream> streamToWatch)
        : source (std::move (streamToWatch))
    {
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        const int numRead = source->read (destBuffer, maxBytesToRead);
        cameShort = cameShort || numRead < maxBytesToRead;
        return numRead;
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source->setPosition (newPosition); }

    /** Set when a read returned fewer bytes than asked for (message thread, like the reader). */
    bool cameShort = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

// The plug-in's layout for a file's channels, or an empty set when it has none.
juce::AudioChannelSet layoutForChannels (int numChannels)
{
    switch (numChannels)
    {
        case 1:
        case 2:
            return juce::AudioChannelSet::stereo();
        case 6:
            return juce::AudioChannelSet::create5point1();
        case 10:
            return juce::AudioChannelSet::create7point1point2();
        default:
            return {};
    }
}

// The program an argument names: an index (digits only) or a program's exact name.
std::optional<int> findProgram (juce::AudioPluginInstance& plugin, const juce::String& program)
{
    const int numPrograms = plugin.getNumPrograms();

    if (program.containsOnly ("0123456789") && program.length() <= 9)
    {
        const int index = program.getIntValue();
        return index < numPrograms ? std::optional<int> (index) : std::nullopt;
    }

    for (int index = 0; index < numPrograms; ++index)
        if (plugin.getProgramName (index) == program)
            return index;

    return std::nullopt;
}

juce::String programList (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;

    for (int index = 0; index < plugin.getNumPrograms(); ++index)
        names.add (juce::String (index) + " " + plugin.getProgramName (index).quoted());

    return names.joinIntoString (", ");
}

int render (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String error;
    const auto options = parseArguments (argc, argv, error);

    if (!options)
        return fail (error);

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options->makeDry.isNotEmpty())
    {
        const juce::File file = cwd.getChildFile (options->makeDry);
        return writeWav (file, synthesiseDrySound (44100.0), 44100.0, 16)
                   ? 0
                   : fail ("cannot write " + options->makeDry);
    }

    if (options->plugin.isEmpty() || options->in.isEmpty() || options->out.isEmpty())
        return fail ("usage: tolvmark_render --plugin <bundle> --in <dry.wav> --out <wet.wav> "
                     "[--program <index or name>] [--float]");

    const auto pluginFile = cwd.getChildFile (options->plugin);
    const auto format = pluginFile.hasFileExtension ("lv2") ? hostkit::Format::lv2 : hostkit::Format::vst3;
    const auto inFile = cwd.getChildFile (options->in);
    const auto outFile = cwd.getChildFile (options->out);
    const auto& inPath = options->in;

    if (isSameFile (inFile, outFile))
        return fail ("--out " + options->out + " is the input file; the render would overwrite it");

    auto inStream = inFile.createInputStream();

    if (inStream == nullptr)
        return fail ("cannot open " + inPath);

    const auto fileSize = inStream->getTotalLength();
    auto watcher = std::make_unique<ShortReadWatcher> (std::move (inStream));
    auto* const input = watcher.get();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watcher)));

    if (reader == nullptr)
        return fail ("cannot read " + inPath + " (not a WAV or AIFF file JUCE can read)");

    // Reading the header may come short over a trailing chunk cut off after the audio; from here on
    // the reader reads only the audio, which must all be there.
    input->cameShort = false;

    const auto numFileChannels = (int) reader->numChannels;
    const auto layout = layoutForChannels (numFileChannels);

    if (layout.isDisabled())
        return fail (inPath + " has " + juce::String (numFileChannels) +
                     " channels; the plug-in takes 1, 2, 6 (5.1) or 10 (7.1.2)");

    const double sampleRate = reader->sampleRate;

    if (!(sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate))
        return fail (inPath + " has a sample rate of " +
                     juce::String (sampleRate, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") +
                     " Hz; the plug-in runs at 1 kHz to 10 MHz");

    // The header's length is checked against the file before anything is rendered; the reads below
    // catch a file that is shorter than its header says by less than this can see.
    const auto bytesPerFrame = juce::jmax<juce::int64> (1, numFileChannels * (int) reader->bitsPerSample / 8);
    const juce::int64 inputLength = reader->lengthInSamples;

    if (inputLength < 0 || inputLength > fileSize / bytesPerFrame)
        return fail (inPath + "'s header announces " + juce::String (inputLength) +
                     " frames, more than its " + juce::String (fileSize) +
                     " bytes hold (truncated or damaged)");

    auto plugin = hostkit::loadPlugin (format, pluginFile, sampleRate, blockSize, error);

    if (plugin == nullptr)
        return fail (error);

    plugin->enableAllBuses();
    auto busesLayout = plugin->getBusesLayout();
    busesLayout.inputBuses.getReference (0) = layout;
    busesLayout.outputBuses.getReference (0) = layout;

    if (!plugin->setBusesLayout (busesLayout))
        return fail (plugin->getName() + " does not take the layout " + layout.getDescription());

    if (options->program.isNotEmpty())
    {
        const auto program = findProgram (*plugin, options->program);

        if (!program)
            return fail ("no program " + options->program.quoted() + "; the programs are " +
                         programList (*plugin));

        // The plug-in ignores program changes in its first 200 ms, while a host restores a project.
        juce::Thread::sleep (250);
        plugin->setCurrentProgram (*program);

        if (plugin->getCurrentProgram() != *program)
            return fail (plugin->getName() + " did not change to program " + options->program.quoted());
    }

    // The wet sound goes to a temporary file beside the output, which replaces the output only once
    // the whole render has succeeded.
    outFile.getParentDirectory().createDirectory();
    juce::TemporaryFile wetFile (outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* wetStream = nullptr;
    {
        std::unique_ptr<juce::FileOutputStream> stream = wetFile.getFile().createOutputStream();
        wetStream = stream.get();
        const int bits = options->floatOutput ? 32 : 24;
        juce::WavAudioFormat wav;

        if (stream != nullptr)
        {
            writer.reset (numFileChannels > 2 && wav.isChannelLayoutSupported (layout)
                              ? wav.createWriterFor (stream.get(), sampleRate, layout, bits, {}, 0)
                              : wav.createWriterFor (stream.get(), sampleRate, (unsigned int) layout.size(),
                                                     bits, {}, 0));
            if (writer != nullptr)
                stream.release(); // the writer owns the stream now
        }
    }

    if (writer == nullptr)
        return fail ("cannot write " + options->out);

    plugin->prepareToPlay (sampleRate, blockSize);

    const juce::int64 totalLength = inputLength + (juce::int64) (sampleRate * tailSeconds);
    juce::AudioBuffer<float> block (layout.size(), blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength; position += blockSize)
    {
        const int count = (int) juce::jmin<juce::int64> (blockSize, totalLength - position);
        block.setSize (layout.size(), count, false, false, true);
        block.clear();

        if (position < inputLength)
        {
            reader->read (&block, 0, count, position, true, true);

            if (input->cameShort)
                return fail (inPath + " ends before the audio its header announces (truncated)");
        }

        plugin->processBlock (block, midi);

        if (!writer->writeFromAudioSampleBuffer (block, 0, count))
            return fail ("cannot write " + options->out);
    }

    plugin->releaseResources();

    // The stream holds the last bytes until the writer completes the file's header and closes it: a
    // write that fails then (a full disk) leaves the file shorter than what was written.
    const auto bytesWritten = wetStream->getPosition();
    writer.reset();

    if (wetFile.getFile().getSize() < bytesWritten || !wetFile.overwriteTargetFileWithTemporary())
        return fail ("cannot write " + options->out);

    std::cout << "Rendered " << inPath << " through " << plugin->getName() << " ("
              << hostkit::formatName (format) << ", program \""
              << plugin->getProgramName (plugin->getCurrentProgram()) << "\")" << std::endl
              << "Wet sound written to " << outFile.getFullPathName() << std::endl;
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Nothing may end the tool without saying why, in one line.
    try
    {
        return render (argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        return fail ("out of memory");
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
    catch (...)
    {
        return fail ("unexpected error");
    }
}
