// The built EMBRAX.vst3 in a small VST3 host written here against the SDK's
// interfaces alone, whose component handler answers IComponentHandler3's
// createContextMenu as a DAW does, with an item of its own. JUCE's VST3 host
// answers it with an empty menu and does not say what it was asked, so it
// cannot show that the plug-in asked for the right parameter, nor that the
// host's items reach the menu. Here a right-click on the drive knob (through
// the X server, XTest) must ask for the menu of drive's VST3 parameter ID,
// show our item after the plug-in's own, and a click on that item must reach
// the host. Needs a display (the test script runs the suite under Xvfb).

#include "editor/BareXServer.h"
#include "support/XDriver.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>
#include <poll.h>

#include <map>
#include <optional>
#include <vector>

using namespace Steinberg;
namespace xdriver = embrax::test::xdriver;
using embrax::testing::haveDisplay;
using embrax::testing::windowManagerAtomsCreated;

namespace
{

// Plays the host to the built plug-in: the test loads the module, creates component and controller
// from its factory, connects them and attaches the editor to an X window. The descriptors and
// timers the plug-in registers with Frame are served nowhere but in Frame::pump, so the test pumps
// after each input before it checks anything. A right-click should lead to
// ComponentHandler::createContextMenu, which records the parameter ID and hands out a HostMenu;
// choosing the host's item should lead to MenuTarget::executeMenuItem, which records the tag. The
// test compares both records, then detaches the view before it terminates the controller and
// component.
bool sameIid (const TUID a, const TUID b) { return FUnknownPrivate::iidEqual (a, b); }

/** Reference counts are kept for form: every object here lives as long as the test. */
#define EMBRAX_FIXED_LIFETIME_REFS                    \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

struct HostApplication : Vst::IHostApplication
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The array's end lies past its terminating zero, so the copy writes 16 characters and the
        // terminator, 17 of the 128 units.
        const char16_t text[] = u"EMBRAX test host";
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }

    // A plug-in asks here for host-made objects such as messages. This host makes none, so the
    // pointer is nulled and the call fails.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IHostApplication::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    EMBRAX_FIXED_LIFETIME_REFS
};

struct MenuTarget : Vst::IContextMenuTarget
{
    tresult PLUGIN_API executeMenuItem (int32 tag) override
    {
        // Repeated calls stay visible as repeated entries, which lets the test tell one choice
        // from two.
        executed.push_back (tag);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IContextMenuTarget::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    EMBRAX_FIXED_LIFETIME_REFS
    std::vector<int32> executed;
};

/** The host's menu for one parameter, with one item of the host's own. */
struct HostMenu : Vst::IContextMenu
{
    // The item is a copy, but the target is a plain pointer that the menu doesn't own, so it must
    // outlive the menu.
    struct Entry
    {
        Item item;
        Vst::IContextMenuTarget* target;
    };

    std::vector<Entry> entries;

    int32 PLUGIN_API getItemCount() override { return (int32) entries.size(); }

    tresult PLUGIN_API getItem (int32 index, Item& item, Vst::IContextMenuTarget** target) override
    {
        // Valid indices run from 0 to getItemCount() - 1; with one entry, index 1 is refused and
        // the outputs stay untouched.
        if (index < 0 || index >= (int32) entries.size())
            return kInvalidArgument;

        item = entries[(size_t) index].item;

        // The target is optional for the caller: a null pointer here asks for the item alone.
        if (target != nullptr)
            *target = entries[(size_t) index].target;

        return kResultOk;
    }

    tresult PLUGIN_API addItem (const Item& item, Vst::IContextMenuTarget* target) override
    {
        entries.push_back ({ item, target });
        return kResultOk;
    }

    tresult PLUGIN_API removeItem (const Item&, Vst::IContextMenuTarget*) override { return kNotImplemented; }
    // The host refuses to show the menu itself, so its items can appear on screen only if the
    // plug-in reads them with getItem and puts them in a menu of its own.
    tresult PLUGIN_API popup (UCoord, UCoord) override { return kNotImplemented; }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IContextMenu::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    EMBRAX_FIXED_LIFETIME_REFS
};

// Travels out in the menu item and must come back unchanged through executeMenuItem.
constexpr int32 hostItemTag = 42;

// Both bases derive from FUnknown, so a pointer to one interface can't stand in for the other;
// queryInterface has to cast to the right base.
struct ComponentHandler : Vst::IComponentHandler, Vst::IComponentHandler3
{
    // Edits are accepted and dropped, as the test looks only at the menu request.
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    Vst::IContextMenu* PLUGIN_API createContextMenu (IPlugView*, const Vst::ParamID* paramID) override
    {
        // A null pointer means a menu for no parameter. It is kept as an empty optional so that it
        // can't be confused with a parameter whose ID is 0.
        askedFor.push_back (paramID != nullptr ? std::optional<Vst::ParamID> (*paramID) : std::nullopt);
        // The handler owns each menu through a unique_ptr, so growth of the vector moves the
        // pointers and leaves the menus where the plug-in knows them.
        auto& menu = menus.emplace_back (std::make_unique<HostMenu>());
        Vst::IContextMenuItem item {};
        const char16_t name[] = u"Host automation lane";
        std::copy (std::begin (name), std::end (name), item.name);
        item.tag = hostItemTag;
        item.flags = 0;
        menu->addItem (item, &target);
        // The plug-in gets a borrowed pointer: its release() changes nothing, and the menu lives
        // until the handler is destroyed.
        return menu.get();
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        // FUnknown is answered through the IComponentHandler base each time, because a COM-style
        // object must give one identity pointer.
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, Vst::IComponentHandler::iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }

        if (sameIid (wanted, Vst::IComponentHandler3::iid))
        {
            *object = static_cast<Vst::IComponentHandler3*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    EMBRAX_FIXED_LIFETIME_REFS
    std::vector<std::optional<Vst::ParamID>> askedFor;
    std::vector<std::unique_ptr<HostMenu>> menus;
    MenuTarget target;
};

/** The frame of the plug-in's view, with the run loop a Linux host lends its
    plug-ins: file descriptors to watch and timers to call, served by pump(). */
struct Frame : IPlugFrame, Linux::IRunLoop
{
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        // Grants the wanted size by passing it straight back to the view; the X parent window
        // keeps its own size.
        return view != nullptr && rect != nullptr ? view->onSize (rect) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // Pairs in a vector let one handler watch several descriptors, each with its own entry.
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Removes the handler's entries for all its descriptors at once.
        handlers.erase (
            std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.first == handler; }),
            handlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        // The first call is due one full interval after registration: 50 ms registered at 1000
        // gives 1050. Registering the same handler again replaces its interval and starts the wait
        // anew.
        timers[handler] = { (juce::uint32) milliseconds,
                            juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds };
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (handler);
        return kResultOk;
    }

    /** Serves the plug-in's descriptors and timers for a while, on this thread. */
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            std::vector<pollfd> fds;
            // Callbacks may register or unregister handlers, so the pass works on a copy. It also
            // keeps watched[i] matched with fds[i] below.
            const auto watched = handlers;

            for (const auto& h : watched)
                fds.push_back ({ h.second, POLLIN, 0 });

            // The 5 ms limit brings the loop back to the timers when no descriptor is ready; with
            // no descriptors at all it is a plain short sleep.
            poll (fds.data(), (nfds_t) fds.size(), 5);

            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    watched[i].first->onFDIsSet (watched[i].second);

            const auto now = juce::Time::getMillisecondCounter();
            // A copy again, since onTimer may change the map. The count check below then skips a
            // timer that an earlier callback in this pass has unregistered.
            const auto due = timers;

            for (const auto& [handler, timing] : due)
                if (now >= timing.second && timers.count (handler) != 0)
                {
                    // The next call is set before onTimer runs, because a handler that unregisters
                    // itself there would be put back by a later write. It counts from now, so a 50
                    // ms timer due at 1050 and served at 1053 is next due at 1103, and late calls
                    // don't pile up.
                    timers[handler].second = now + timing.first;
                    handler->onTimer();
                }
        }
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, IPlugFrame::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        if (sameIid (wanted, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    EMBRAX_FIXED_LIFETIME_REFS
    std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> handlers;
    std::map<Linux::ITimerHandler*, std::pair<juce::uint32, juce::uint32>> timers; // interval, next call
};

// Gives null both for a null object and for an interface it doesn't support. A successful result
// carries a reference, which the caller must release.
template <typename Interface>
Interface* queried (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk
               ? static_cast<Interface*> (result)
               : nullptr;
}

juce::String toString (const Vst::String128 text)
{
    // Both types hold UTF-16 units, so only the pointer type changes; the text is read up to its
    // terminating zero.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// The drive knob's face in the editor at its design size (the main view's layout).
constexpr int driveFaceX = 140, driveFaceY = 682;

} // namespace

TEST (Vst3ContextMenu, ThePluginAsksForThatParametersMenuAndShowsTheHostsItems)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no DISPLAY: a real window needs an X server (run under xvfb-run)";

    ASSERT_TRUE (windowManagerAtomsCreated) << "could not reach the X server named by DISPLAY";
    ASSERT_TRUE (xdriver::available()) << "the X server has no XTest extension";

    const auto binary = juce::File (EMBRAX_VST3_PATH).getChildFile ("Contents/x86_64-linux/EMBRAX.so");
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, and RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    auto* module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = IPluginFactory* (*) ();
    const auto moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (module, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<ModuleExit> (dlsym (module, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    ASSERT_TRUE (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
    // On Linux the module is given its own dlopen handle, and this must succeed before the factory
    // is used. The matching ModuleExit comes last.
    ASSERT_TRUE (moduleEntry (module));

    HostApplication host;
    ComponentHandler handler;
    Frame frame;

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Vst::IComponent* component = nullptr;
    // Stops at the first audio effect class that yields a component; classes of other categories,
    // such as the controller's, are passed over.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};
        factory->getClassInfo (i, &info);

        if (juce::String (info.category) == "Audio Module Class")
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }

    ASSERT_NE (component, nullptr) << "no audio effect class in the module";
    ASSERT_EQ (component->initialize (&host), kResultOk);

    TUID controllerId {};
    // The component names the class of its controller, which the same factory then creates as a
    // separate object.
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    Vst::IEditController* controller = nullptr;
    ASSERT_EQ (
        factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)),
        kResultOk);
    ASSERT_EQ (controller->initialize (&host), kResultOk);

    auto* componentConnection = queried<Vst::IConnectionPoint> (component);
    auto* controllerConnection = queried<Vst::IConnectionPoint> (controller);
    ASSERT_TRUE (componentConnection != nullptr && controllerConnection != nullptr);
    // Each half must know the other, so the connection is made in both directions.
    componentConnection->connect (controllerConnection);
    controllerConnection->connect (componentConnection);
    controller->setComponentHandler (&handler);

    // Drive's VST3 parameter ID, as the controller lists it.
    std::optional<Vst::ParamID> driveId;
    // The index only walks the list; the host is asked by info.id, so that is what is kept for the
    // comparison.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);

        if (toString (info.title) == "Drive")
            driveId = info.id;
    }
    ASSERT_TRUE (driveId.has_value()) << "no parameter titled Drive";

    auto* view = controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);

    const auto parent = xdriver::createWindow (30, 30, 760, 920);
    // The frame is set before attaching, as the view reaches the run loop by querying its frame.
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.pump (800);

    // Right-click on the drive knob: the plug-in asks for drive's menu.
    const auto before = xdriver::topLevelWindows();
    // The window stands at 30, 30, so the knob's 140, 682 becomes 170, 712 on the screen. Button 3
    // is the right one.
    xdriver::clickAt (30 + driveFaceX, 30 + driveFaceY, 3);
    frame.pump (600);

    // Must stop the test on failure, because the next lines read askedFor[0].
    ASSERT_EQ (handler.askedFor.size(), 1u) << "the plug-in asked the host for a menu once";
    ASSERT_TRUE (handler.askedFor[0].has_value()) << "for a parameter";
    EXPECT_EQ (*handler.askedFor[0], *driveId) << "for drive's";

    const auto opened = xdriver::newTopLevelWindows (before);
    ASSERT_EQ (opened.size(), 1u) << "one menu window";
    EXPECT_LE (std::abs (opened[0].x - (30 + driveFaceX)), 4) << "at the pointer";
    EXPECT_LE (std::abs (opened[0].y - (30 + driveFaceY)), 4) << "at the pointer";

    // The host's item comes last, after ours and a separator: a click on it reaches the host.
    xdriver::moveTo (opened[0].x + 30, opened[0].y + opened[0].height - 12);
    // Lets the menu take in the pointer's move to its last row before the button goes down.
    frame.pump (200);
    xdriver::click (1);
    frame.pump (500);
    // Comparing the whole list requires exactly one call with tag 42; a second call would fail
    // too.
    EXPECT_EQ (handler.target.executed, std::vector<int32> { hostItemTag })
        << "the host's item, chosen in the plug-in's menu";
    EXPECT_TRUE (xdriver::newTopLevelWindows (before).empty()) << "the menu closed";

    // The view lets go of the parent window and the frame while both still exist; the window is
    // destroyed only after a last pump.
    view->removed();
    view->release();
    frame.pump (100);
    xdriver::destroyWindow (parent);
    componentConnection->disconnect (controllerConnection);
    controllerConnection->disconnect (componentConnection);
    // Clears the controller's pointer to the handler, which lives on this function's stack.
    controller->setComponentHandler (nullptr);
    controller->terminate();
    component->terminate();
    // Gives back the references taken by queried(), apart from those held on the component and
    // controller themselves.
    componentConnection->release();
    controllerConnection->release();
    controller->release();
    component->release();
    factory->release();
    moduleExit();
}
