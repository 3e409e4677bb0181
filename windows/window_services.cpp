/*
 * Supplies the platform dialogs: a fresh file dialog per call, one message box shared by copies.
 */
#include "window_services.h"

WindowServices WindowServices::Platform()
{
    WindowServices services;
    services.newFileDialog = [] { return std::make_unique<PlatformFileDialog>(); };
    services.messageBox = std::make_shared<PlatformMessageBox>();
    return services;
}
