// The USB HID transport gathering a reply from the reports a register sends, and the frame
// reader over what it gathers. The input is a script of reads: a byte 0xFF makes the read
// fail, 0xFE finds no report, any other byte n brings a report of the next n % 65 bytes.
// As over TCP, a read that fails brings no bytes: what a burst gathered before the failure
// is handed over by a successful read first.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "DeviceLink.h"
#include "FuzzSupport.h"
#include "LinkFrame.h"
#include "LinkHid.h"

namespace {

class TScriptedReports : public IReportChannel {
public:
    explicit TScriptedReports(fuzz::TInput* in) : m_in(in) {}
    bool writeReport(const QByteArray&, TLinkFailure*) override { return true; }
    bool readReport(QByteArray* report, int, TLinkFailure* failure) override {
        report->clear();
        if (m_in->atEnd()) return true;
        const quint8 step = m_in->byte();
        if (step == 0xFF) {
            *failure = {leLinkLost, QStringLiteral("read failed")};
            return false;
        }
        if (step != 0xFE) *report = m_in->take(step % (linkframe::ReportSize + 1));
        return true;
    }

private:
    fuzz::TInput* m_in;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    auto transport = MakeHidTransport(std::make_unique<TScriptedReports>(&in));
    linkframe::TFrameReader reader;
    linkframe::TLinkFrame frame;
    while (!in.atEnd()) {
        QByteArray gathered;
        TLinkFailure failure;
        const bool ok = transport->readSome(&gathered, 0, &failure);
        fuzz::Check(ok || gathered.isEmpty(), "a failed read hands over what came before it");
        reader.append(gathered);
        while (reader.next(&frame)) {
        }
        // What was gathered travels again in reports and comes back whole.
        QByteArray again;
        for (const QByteArray& report : linkframe::SplitIntoReports(gathered))
            fuzz::Check(linkframe::ReportPayloadBytes(report.constData(), report.size(), &again),
                        "a report we split is read back");
        fuzz::Check(again == gathered, "reports carry the bytes unchanged");
    }
    return 0;
}
