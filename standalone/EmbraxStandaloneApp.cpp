// The standalone program: JUCE's standalone window around the plug-in (audio
// through JACK or ALSA, its settings window, its audio settings and the
// plug-in's state kept in ~/.config/EMBRAX.settings between runs), which also
// says so when no audio device could be opened instead of sitting there
// silent.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
class EmbraxStandaloneApp : public juce::JUCEApplication
{
public:
    EmbraxStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(),
            false);
        window->setVisible (true);
        reportAudioDevice();
    }

    void shutdown() override
    {
        // Also reached without systemRequestedQuit: JUCE quits straight away
        // on SIGINT.
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    void reportAudioDevice()
    {
        auto& devices = window->pluginHolder->deviceManager;

        if (auto* device = devices.getCurrentAudioDevice())
        {
            std::cout << "EMBRAX: audio through " << devices.getCurrentAudioDeviceType() << " (" << device->getName()
                      << ", " << device->getCurrentSampleRate() << " Hz, " << device->getCurrentBufferSizeSamples()
                      << " samples)" << std::endl;
            return;
        }

        const juce::String message =
            "No audio device could be opened"
            + (devices.getCurrentAudioDeviceType().isNotEmpty() ? " (" + devices.getCurrentAudioDeviceType() + ")"
                                                                : juce::String())
            + ". EMBRAX runs silent until one is chosen under Options, Audio/MIDI Settings; for JACK, start the "
              "JACK server first.";
        std::cerr << "EMBRAX: " << message << std::endl;
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("No audio device")
                                          .withMessage (message)
                                          .withButton ("OK"),
                                      nullptr);
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new EmbraxStandaloneApp(); }
