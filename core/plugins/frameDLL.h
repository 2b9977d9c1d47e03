// The module page of a plug-in: the frame loads the plug-in named by its module, lets it draw
// its window inside the client panel, keeps that window sized to the panel, and lets go of the
// plug-in when the page is left. Registered under its class name while the core is loaded.
#pragma once

#include "core/plugins/unitPlugin.h"
#include "core/windows/frameCustom.h"

#include <QSize>

#include <memory>

namespace vexa {

// Moves a plug-in's native window inside its parent window. The platform's placer is used
// unless another is installed (tests record what would be moved).
class TPluginWindowPlacer {
public:
    virtual ~TPluginWindowPlacer();
    // Puts Window at 0,0 of its parent with Size, above its siblings, without activating it.
    virtual void Place(TPluginWindow Window, const QSize& Size) = 0;
};
// Installs Placer (not owned; nullptr: the platform's) and returns the one it replaces.
TPluginWindowPlacer* SetPluginWindowPlacer(TPluginWindowPlacer* Placer);

class TVexaDLLFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TVexaDLLFrame(QWidget* Owner = nullptr);
    // A frame destroyed while active lets go of its plug-in as leaving the page does.
    ~TVexaDLLFrame() override;

    // After the base: leaving the page deactivates a plug-in that the registry keeps and
    // unloads any other; errors of this step are swallowed.
    void SetActive(bool Value) override;
    // After the base: shows the plug-in of the module (nothing when the module's URL is empty).
    // A plug-in the registry holds under the module's name is only activated; otherwise a new
    // one is loaded from the URL (the one named "BG_IM" is registered first, so that it stays
    // loaded), initialised and activated in the client panel. Load errors reach the caller.
    void DoRefresh() override;

    // The plug-in shown; nullptr when none.
    TVexaPlugin* Plugin = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ReleasePlugin();
    void PlacePluginWindow();

    std::unique_ptr<TVexaPlugin> ownPlugin_; // a plug-in the registry does not keep
};

} // namespace vexa
