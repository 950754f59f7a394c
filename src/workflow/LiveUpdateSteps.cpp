#include "LiveUpdateSteps.h"

#include "ReaderSettingsRestore.h"
#include "TFlashWrRXCont.h"

namespace kx4 {

LiveUpdateSteps::LiveUpdateSteps(TFlashWrRXCont& controller, ReaderState& reader, UpdateView& view,
                                 const WindowSettings& settings)
    : controller_(controller),
      reader_(reader),
      view_(view),
      settings_(settings),
      rw_(controller, controller.Keys()),
      boot_(controller, controller.Image()),
      setup_(boot_, controller.MutableSettings(), controller.Keys()),
      flash_(boot_)
{
}

bool LiveUpdateSteps::EnterBootMode()
{
    return rw_.EnterBootMode() != 0;
}

bool LiveUpdateSteps::SetupBootMode()
{
    return setup_.SetupBootMode();
}

bool LiveUpdateSteps::CheckIdCode(bool primaryFirst)
{
    return setup_.CheckIdCode(primaryFirst);
}

bool LiveUpdateSteps::EraseUserArea(bool keepTop)
{
    return flash_.EraseUserArea(&view_, keepTop);
}

bool LiveUpdateSteps::ProgramUserArea(bool keepTop)
{
    return flash_.ProgramUserArea(&view_, keepTop);
}

bool LiveUpdateSteps::VerifyUserArea(bool keepTop)
{
    return flash_.VerifyUserArea(&view_, keepTop);
}

bool LiveUpdateSteps::CheckImageCrc()
{
    return flash_.CheckImageCrc();
}

void LiveUpdateSteps::RestartReader()
{
    flash_.RestartReader();
}

bool LiveUpdateSteps::QueryRomVersion(bool logResult)
{
    if (rw_.QueryRomVersion(logResult) == 0) {
        return false;
    }
    reader_.RomVersion = rw_.RomVersion;
    return true;
}

bool LiveUpdateSteps::RestoreReaderSettings()
{
    return kx4::RestoreReaderSettings(controller_, settings_.fInitScanMode != 0);
}

}  // namespace kx4
