/*
 * Reads and writes sound-card controls through alsa-lib. Each call opens the card afresh, lists
 * its controls, turns the given position into an element id and reads that element, and a write
 * then changes the value just read; the card is closed again when the call returns. Callers get
 * their backend from activeMixer, which prefers a replacement over the one shared alsa-lib
 * instance.
 */
#include "platform/mixer.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <string>

namespace {

// One open card and its list of controls, released on every way out.
class CardControls {
  public:
    // Failures are kept as state, not thrown: a null mCtl means no card, and a false mListed makes
    // read answer MIXER_NO_CONTROL.
    explicit CardControls(int card) {
        std::string name = "hw:" + std::to_string(card);
        if (snd_ctl_open(&mCtl, name.c_str(), 0) < 0) {
            mCtl = nullptr;
            return;
        }
        snd_ctl_elem_list_malloc(&mList);
        // With no space reserved yet, this pass only yields the count; the second pass fills in
        // the ids. A card with 12 controls gives count 12 here and 12 usable ids afterwards.
        if (snd_ctl_elem_list(mCtl, mList) < 0) return;
        unsigned count = snd_ctl_elem_list_get_count(mList);
        if (snd_ctl_elem_list_alloc_space(mList, count) < 0) return;
        if (snd_ctl_elem_list(mCtl, mList) < 0) return;
        mListed = true;
    }
    ~CardControls() {
        if (mList) {
            snd_ctl_elem_list_free_space(mList);
            snd_ctl_elem_list_free(mList);
        }
        if (mCtl) snd_ctl_close(mCtl);
    }
    // A copy would close the card and free the list twice.
    CardControls(const CardControls&) = delete;
    CardControls& operator=(const CardControls&) = delete;

    bool open() const { return mCtl != nullptr; }
    snd_ctl_t* handle() const { return mCtl; }
    // Reads the control at that position into value, which then names it for a write.
    int read(int control, snd_ctl_elem_value_t* value) const {
        if (!mListed || control < 0 || (unsigned)control >= snd_ctl_elem_list_get_used(mList))
            return MIXER_NO_CONTROL;
        snd_ctl_elem_id_t* id;
        snd_ctl_elem_id_alloca(&id);
        snd_ctl_elem_list_get_id(mList, (unsigned)control, id);
        snd_ctl_elem_value_set_id(value, id);
        return snd_ctl_elem_read(mCtl, value) < 0 ? MIXER_IO_FAILED : MIXER_OK;
    }

  private:
    snd_ctl_t* mCtl = nullptr;
    snd_ctl_elem_list_t* mList = nullptr;
    bool mListed = false;
};

class AlsaMixer : public MixerBackend {
  public:
    int setControl(int card, int control, const std::vector<int>& values) override {
        CardControls cc(card);
        if (!cc.open()) return MIXER_NO_CARD;
        snd_ctl_elem_value_t* value;
        snd_ctl_elem_value_alloca(&value);
        // Channels not written keep what the card holds.
        int r = cc.read(control, value);
        if (r != MIXER_OK) return r;
        for (size_t ch = 0; ch < values.size(); ch++)
            snd_ctl_elem_value_set_integer(value, (unsigned)ch, values[ch]);
        // An empty values list writes back exactly what was read.
        return snd_ctl_elem_write(cc.handle(), value) < 0 ? MIXER_IO_FAILED : MIXER_OK;
    }

    int getControl(int card, int control, int channel, int* out) override {
        CardControls cc(card);
        if (!cc.open()) return MIXER_NO_CARD;
        snd_ctl_elem_value_t* value;
        snd_ctl_elem_value_alloca(&value);
        int r = cc.read(control, value);
        // On failure out keeps its old value, so callers must check the result first.
        if (r == MIXER_OK) *out = (int)snd_ctl_elem_value_get_integer(value, (unsigned)channel);
        return r;
    }
};

// Null selects the sound cards. The pointer is borrowed and never deleted here, so a replacement
// must outlive its use.
std::atomic<MixerBackend*> replacement{nullptr};

}  // namespace

MixerBackend& alsaMixer() {
    static AlsaMixer mixer;
    return mixer;
}

MixerBackend& activeMixer() {
    // Loaded once, so the test and the use see the same mixer even if another thread swaps it in
    // between.
    MixerBackend* m = replacement.load();
    return m ? *m : alsaMixer();
}

void setActiveMixer(MixerBackend* mixer) {
    replacement.store(mixer);
}
