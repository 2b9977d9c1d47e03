/*
 * Shows a module's plug-in inside the client panel of a frame and keeps the plug-in's window as
 * large as that panel. A refresh takes a registered plug-in or loads and initialises a new one,
 * then activates it with the panel's window handle and places the window it returns; later resizes
 * of the panel place it again. On deactivation a plug-in found in the registry is only made
 * inactive, while one the frame owns is unloaded. Placement goes through one replaceable placer
 * shared by the frames.
 */
#include "core/plugins/frameDLL.h"

#include "core/windows/formVexaCustom.h"

#include <QEvent>
#include <QWindow>

namespace vexa {

namespace {

// The one plug-in that stays loaded when its page is left.
const char* const BackgroundPlugin = "BG_IM";

class TPlatformPlacer : public TPluginWindowPlacer {
public:
    void Place(TPluginWindow Window, const QSize& Size) override {
        // A foreign window wrapper moves the plug-in's window; deleting the wrapper leaves the
        // window itself alone.
        std::unique_ptr<QWindow> window(QWindow::fromWinId(static_cast<WId>(Window)));
        if (!window)
            return;
        window->setGeometry(0, 0, Size.width(), Size.height());
        window->raise();
    }
};

TPlatformPlacer platformPlacer;
TPluginWindowPlacer* installedPlacer = nullptr;

TPluginWindowPlacer& Placer() {
    return installedPlacer != nullptr ? *installedPlacer : platformPlacer;
}

// Null gives 0; winId() makes Qt create a native window when the widget has none yet.
TPluginWindow NativeWindowOf(QWidget* Widget) {
    return Widget != nullptr ? static_cast<TPluginWindow>(Widget->winId()) : 0;
}

const TWindowClassRegistration<TVexaDLLFrame> dllFrameRegistration("TVexaDLLFrame");

} // namespace

TPluginWindowPlacer::~TPluginWindowPlacer() = default;

// Null brings back the platform placer. The placer is not owned, so it must outlive its
// installation; the returned pointer lets a caller restore the previous one.
TPluginWindowPlacer* SetPluginWindowPlacer(TPluginWindowPlacer* Placer) {
    TPluginWindowPlacer* previous = installedPlacer;
    installedPlacer = Placer;
    return previous;
}

TVexaDLLFrame::TVexaDLLFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    pnlClient->installEventFilter(this);
}

TVexaDLLFrame::~TVexaDLLFrame() {
    if (Active())
        ReleasePlugin();
}

void TVexaDLLFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    if (!Value)
        ReleasePlugin();
}

void TVexaDLLFrame::DoRefresh() {
    TVexaCustomFrame::DoRefresh();
    const TVexaModule* module = Module();
    if (module == nullptr || module->URL.empty())
        return;
    // A registered plug-in skips Load and Init below and is only activated again for this panel.
    Plugin =
        VexaPluginHelper != nullptr ? VexaPluginHelper->GetPlugin(module->ModuleName) : nullptr;
    if (Plugin == nullptr) {
        auto plugin = std::make_unique<TVexaPlugin>(module->ModuleName, module->URL);
        if (plugin->PluginName == BackgroundPlugin && VexaPluginHelper != nullptr) {
            Plugin = VexaPluginHelper->PutPlugin(std::move(plugin));
        } else {
            ownPlugin_ = std::move(plugin);
            Plugin = ownPlugin_.get();
        }
        try {
            Plugin->Load();
        } catch (...) {
            // A plug-in the registry does not keep goes with its failure; a registered one
            // stays, without a library, and its later activations fail.
            if (Plugin == ownPlugin_.get())
                ownPlugin_.reset();
            Plugin = nullptr;
            throw;
        }
        QWidget* mainWindow = TVexaCustomForm::ApplicationMainForm();
        Plugin->Init(NativeWindowOf(mainWindow), NativeWindowOf(mainWindow));
    }
    const TPluginWindow panel = NativeWindowOf(pnlClient);
    Plugin->PluginWindow = Plugin->Active(panel);
    Plugin->ParentWindow = panel;
    PlacePluginWindow();
}

void TVexaDLLFrame::ReleasePlugin() {
    if (Plugin == nullptr)
        return;
    TVexaPlugin* registered =
        VexaPluginHelper != nullptr ? VexaPluginHelper->GetPlugin(Plugin->PluginName) : nullptr;
    // The destructor also comes through here, and an exception leaving it would end the program,
    // so failures are dropped and the pointers below are still cleared.
    try {
        if (registered != nullptr)
            registered->Inactive();
        else if (ownPlugin_)
            ownPlugin_->Unload();
    } catch (...) {
    }
    ownPlugin_.reset();
    Plugin = nullptr;
}

void TVexaDLLFrame::PlacePluginWindow() {
    if (Plugin != nullptr && Plugin->PluginWindow > 0)
        Placer().Place(Plugin->PluginWindow, pnlClient->size());
}

// Qt delivers the resize event once the panel has its new size, so size() is already current when
// the window is placed.
bool TVexaDLLFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == pnlClient && Event->type() == QEvent::Resize)
        PlacePluginWindow();
    return TVexaCustomFrame::eventFilter(Watched, Event);
}

} // namespace vexa
