#include "LiveUpdateSteps.h"

#include "ReaderSettingsRestore.h"
#include "TFlashWrRXCont.h"

namespace kx4 {

LiveUpdateSteps::LiveUpdateSteps(TFlashWrRXCont& controller, UpdateView& view, const WindowSettings& settings)
    : controller_(controller), view_(view), settings_(settings), rw_(controller), boot_(controller), setup_(boot_),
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
    return flash_.EraseUserArea(keepTop, this);
}

bool LiveUpdateSteps::ProgramUserArea(bool keepTop)
{
    return flash_.ProgramUserArea(this, keepTop);
}

bool LiveUpdateSteps::VerifyUserArea(bool keepTop)
{
    return flash_.VerifyUserArea(this, keepTop);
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
    return rw_.QueryRomVersion(logResult) != 0;
}

bool LiveUpdateSteps::RestoreReaderSettings()
{
    return kx4::RestoreReaderSettings(controller_, settings_.fInitScanMode != 0);
}

}  // namespace kx4
