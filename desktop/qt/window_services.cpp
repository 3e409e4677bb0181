/*
 * Fills in the real dialogs, notifications and core operations that the windows call through
 * WindowServices.
 */
#include "window_services.h"

#include "window_runs.h"

WindowServices WindowServices::Platform()
{
    // The time limits keep their defaults and `clockMs` stays empty. Copies share one message box
    // and notifier, but each file dialog is new.
    WindowServices services;
    services.newFileDialog = [] { return std::make_unique<PlatformFileDialog>(); };
    services.messageBox = std::make_shared<PlatformMessageBox>();
    services.notifier = std::make_shared<DesktopNotifier>();
    services.split = CoreSplit();
    services.glue = CoreGlue();
    services.repair = CoreRepair();
    return services;
}

WindowServices::Split WindowServices::CoreSplit() { return quorvel::desktop::SplitForWindow; }

WindowServices::Glue WindowServices::CoreGlue() { return quorvel::desktop::GlueForWindow; }

WindowServices::Repair WindowServices::CoreRepair() { return quorvel::desktop::RepairForWindow; }
