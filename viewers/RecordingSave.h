#pragma once
// What both recording viewers share when they save a recording or export it.
#include <exception>
#include <string>

namespace corvanta {

class TComtrade;
class TSaveComtradeDialog;

// The text a failed save shows under the file the user chose: why it failed. A
// file error names the writer's temporary file, which the user never chose (it is
// gone, and the file saved before is as it was), so only its reason is given.
std::string SaveFailureText(const std::string& FileName, const std::exception& E);

// The decimal separator of the user's locale for CSV cells; "." where it is not one
// ASCII character.
char UserDecimalSeparator();

// The name a save proposes for FileName's set: never its own (a recording in a
// device's folder is what the device sent), but the first of "<name>_1.cfg",
// "<name>_2.cfg", ... beside it under which no set is stored.
std::string CopyNameFor(const std::string& FileName);

// Whether the set of File (its ".cfg") is a recording as a device sent it: its ".inf"
// names the device's listing, or its folder is a device's, with the file index.
bool IsDeviceRecording(const std::string& File);

// Sets the save dialog up for Recording: the proposed copy name, the hidden channels
// that "only visible" leaves out, and the device's original named before a replace.
void OfferSaveOf(TSaveComtradeDialog& Dialog, const TComtrade& Recording);

}  // namespace corvanta
