#include "IProgress.h"

#include <atomic>

namespace {

// Stands in when no progress window is set: shows nothing, keeps the work status.
class TSilentProgress : public IProgress {
public:
    void SetStatus(bool Error, const QString&) override {
        if (m_status != wsClose) m_status = Error ? wsError : wsRight;
    }
    void SetMaximum(int) override {}
    void SetCurPos(int) override {}
    void SetDataSize(int) override {}
    TWorkStatus WorkStatus() const override { return m_status; }
    void ProcessEvents() override {}

private:
    std::atomic<TWorkStatus> m_status{wsRight};
};

IProgress* gProgressInUse = nullptr;

}  // namespace

void SetProgress(IProgress* progress) {
    gProgressInUse = progress;
}

IProgress* GetProgress() {
    static TSilentProgress silent;
    return gProgressInUse ? gProgressInUse : &silent;
}
