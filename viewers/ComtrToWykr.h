#pragma once
// Copies one recording's channels into the bands of the older chart panel and answers
// the panel's sample requests from it. Holds both by reference and owns neither.
#include <cstdint>

namespace corvanta {

class TComtradeEx;
class TWykresModel;

class TComtrToWykr {
 public:
  TComtrToWykr(TWykresModel& Panel, TComtradeEx& Recording) : FPanel(Panel), FRecording(Recording) {}

  // Resets the panel and gives it the recording's title lines, time base and one band per
  // channel (analog first, then digital), laid out with equal heights. Returns how many
  // channels found no band (the panel has 200).
  int Fill();
  // Sample NrProb of channel NrKan (analog numbers first); false when there is none.
  bool GetVal(int NrKan, double& Val, uint32_t NrProb) const;
  // The user hid the band: its channel is hidden, for the recording keeps what is shown
  // (the editor, the analyses and saving read it there).
  void BandHidden(int Panel);

 private:
  TWykresModel& FPanel;
  TComtradeEx& FRecording;
};

}  // namespace corvanta
