// The standalone program: JUCE's standalone window around the plug-in (audio
// through JACK or ALSA, its settings window, its audio settings and the
// plug-in's state kept in ~/.config/EMBRAX.settings between runs), which also
// says so when no audio device could be opened instead of sitting there
// silent, looks for the chosen device again until it appears (a JACK server
// started later), keeps a working device set-up rather than an empty one, and
// quits on SIGTERM and SIGINT as it does when its window is closed.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <unistd.h>
#include <utility>

namespace
{
// SIGTERM and SIGINT only write a byte here; the message thread reads it and
// quits as a closed window does.
int quitPipe[2] { -1, -1 };

void onQuitSignal (int)
{
    const char byte = 0;
    [[maybe_unused]] const auto written = write (quitPipe[1], &byte, 1);
}

/** JUCE's window, which looks for audio devices again when its options button
    is pressed (the way to the audio settings). */
class EmbraxFilterWindow : public juce::StandaloneFilterWindow
{
public:
    template <typename... Arguments>
    explicit EmbraxFilterWindow (Arguments&&... arguments) :
        juce::StandaloneFilterWindow (std::forward<Arguments> (arguments)...)
    {
        addMouseListener (&optionsWatcher, true);
    }

    ~EmbraxFilterWindow() override { removeMouseListener (&optionsWatcher); }

    std::function<void()> onOptionsOpened;

private:
    struct OptionsWatcher : juce::MouseListener
    {
        explicit OptionsWatcher (EmbraxFilterWindow& w) :
            window (w)
        {
        }

        void mouseDown (const juce::MouseEvent& event) override
        {
            if (auto* button = dynamic_cast<juce::Button*> (event.eventComponent))
                if (button->getButtonText() == "Options" && window.onOptionsOpened != nullptr)
                    window.onOptionsOpened();
        }

        EmbraxFilterWindow& window;
    };

    OptionsWatcher optionsWatcher { *this };
};

class EmbraxStandaloneApp : public juce::JUCEApplication, private juce::ChangeListener, private juce::Timer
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
        installQuitSignals();
        savedDeviceSetup = settings.getUserSettings()->getXmlValue ("audioSetup");

        window = std::make_unique<EmbraxFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(),
            false);
        window->onOptionsOpened = [this] { rescanAudioDevices (true); };
        window->setVisible (true);
        reportAudioDevice();

        auto& devices = window->pluginHolder->deviceManager;
        devices.addChangeListener (this);
        changeListenerCallback (&devices);
    }

    void shutdown() override
    {
        stopTimer();

        if (window != nullptr)
            window->pluginHolder->deviceManager.removeChangeListener (this);

        const auto hadDevice =
            window != nullptr && window->pluginHolder->deviceManager.getCurrentAudioDevice() != nullptr;

        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // JUCE's window saves the device set-up it ends with; one that never
        // opened a device does not replace the set-up that worked before.
        window = nullptr;

        if (! hadDevice && savedDeviceSetup != nullptr)
            settings.getUserSettings()->setValue ("audioSetup", savedDeviceSetup.get());

        settings.saveIfNeeded();
        removeQuitSignals();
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
    static constexpr int rescanIntervalMs = 2000;

    // Looks for the devices once more (of every type when the user opens the
    // options, else of the chosen type only) and, while none is open, opens
    // the saved set-up if its device has appeared.
    void rescanAudioDevices (bool everyType)
    {
        auto& holder = *window->pluginHolder;
        auto& devices = holder.deviceManager;

        if (everyType)
        {
            for (auto* type : devices.getAvailableDeviceTypes())
                type->scanForDevices();
        }
        else if (auto* type = devices.getCurrentDeviceTypeObject())
        {
            type->scanForDevices();
        }

        if (devices.getCurrentAudioDevice() == nullptr)
        {
            devices.initialise (holder.getNumInputChannels(),
                                holder.getNumOutputChannels(),
                                savedDeviceSetup.get(),
                                savedDeviceSetup == nullptr);

            if (devices.getCurrentAudioDevice() != nullptr)
                reportAudioDevice();
        }
    }

    // A device that opens becomes the set-up to keep; while none is open, the
    // timer looks for the devices again.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        auto& devices = window->pluginHolder->deviceManager;

        if (devices.getCurrentAudioDevice() != nullptr)
        {
            if (auto state = devices.createStateXml())
                savedDeviceSetup = std::move (state);

            stopTimer();
        }
        else if (! isTimerRunning())
        {
            startTimer (rescanIntervalMs);
        }
    }

    void timerCallback() override
    {
        if (window != nullptr)
            rescanAudioDevices (false);
    }

    void installQuitSignals()
    {
        if (pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        juce::LinuxEventLoop::registerFdCallback (quitPipe[0],
                                                  [this] (int fd)
                                                  {
                                                      char drained[16];
                                                      while (read (fd, drained, sizeof (drained)) > 0)
                                                      {
                                                      }

                                                      systemRequestedQuit();
                                                  });

        struct sigaction action
        {
        };
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGINT, &action, nullptr);
    }

    void removeQuitSignals()
    {
        if (quitPipe[0] < 0)
            return;

        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGINT, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
    }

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

        if (reportedMissingDevice)
            return;

        reportedMissingDevice = true;
        const juce::String message =
            "No audio device could be opened"
            + (devices.getCurrentAudioDeviceType().isNotEmpty() ? " (" + devices.getCurrentAudioDeviceType() + ")"
                                                                : juce::String())
            + ". EMBRAX runs silent until one is chosen under Options, Audio/MIDI Settings, or the chosen one "
              "appears (a JACK server started later).";
        std::cerr << "EMBRAX: " << message << std::endl;
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("No audio device")
                                          .withMessage (message)
                                          .withButton ("OK"),
                                      nullptr);
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<EmbraxFilterWindow> window;
    std::unique_ptr<juce::XmlElement> savedDeviceSetup; // as read at start, or the last that opened a device
    bool reportedMissingDevice = false;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new EmbraxStandaloneApp(); }
