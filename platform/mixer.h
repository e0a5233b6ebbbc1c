// The sound cards' mixer controls, addressed the way the console numbers them: a card number and
// the control's position in that card's list of controls.
#pragma once
#include <vector>

enum MixerResult {
    MIXER_OK = 0,
    MIXER_NO_CARD = -1,
    MIXER_NO_CONTROL = -2,
    MIXER_IO_FAILED = -3,
};

class MixerBackend {
  public:
    virtual ~MixerBackend() = default;
    // Writes values[i] to channel i of the control; returns a MixerResult.
    virtual int setControl(int card, int control, const std::vector<int>& values) = 0;
    // Reads one channel of the control into value; returns a MixerResult.
    virtual int getControl(int card, int control, int channel, int* value) = 0;
};

// The mixer of the machine's sound cards, through alsa-lib.
MixerBackend& alsaMixer();
// The mixer the volume functions use: alsaMixer unless another one was put in place.
MixerBackend& activeMixer();
// Puts a mixer in place of the sound cards (null puts the sound cards back).
void setActiveMixer(MixerBackend* mixer);
