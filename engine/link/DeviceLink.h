#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QString>

#include "LinkFrame.h"
#include "LinkTransport.h"

// Our replacement of the maker's device library: one open link to a register (serial line,
// TCP/IP or USB HID) that carries one command and its reply at a time.
//
// Error texts have the form "E<code>\t<text>"; callers show the text after the tab.
class TDeviceLink {
public:
    static constexpr int ReplyCapacity = linkframe::MaxData;  // bytes
    static constexpr int ErrorCapacity = 1024;                // UTF-16 characters
    // 0: go on; anything else: give up. Asked every 100 ms while connecting and every 50 ms
    // while waiting for a reply.
    using CancelCallback = TLinkCancel;
    // Opens the HID channel for product and vendor id; tests hand out a socket pair instead.
    using HidOpener = std::function<std::unique_ptr<IReportChannel>(
        quint16 productId, quint16 vendorId, TLinkFailure* failure)>;

    TDeviceLink();
    ~TDeviceLink();  // closes the link
    TDeviceLink(const TDeviceLink&) = delete;
    TDeviceLink& operator=(const TDeviceLink&) = delete;

    // mode: 0 serial ("device\tbaud"), 1 TCP/IP ("address\tport"), 2 USB HID
    // ("productid\tvendorid", decimal). `reserved` is ignored (callers pass -1). An open link
    // is closed first. Result: 0 on failure (see DevGetLastError), non-zero on success.
    int DevOpen(qint32 reserved, quint8 mode, const QString& connection, CancelCallback cancel);
    // Sends one command and waits up to timeoutMs for its reply. `reply` must hold
    // ReplyCapacity bytes. Result: the count of reply bytes (0 for an empty reply), negative
    // on failure. `reserved` is ignored (callers pass 0).
    int DevSendBuffer(quint16 command, qint32 parameter, qint32 timeoutMs, const void* data,
                      qint32 reserved, qint32 length, void* reply);
    // Always releases the link; non-zero.
    int DevClose();
    // Writes the last error text (without terminator) into a buffer of ErrorCapacity
    // characters and returns its length in bytes (two per character).
    int DevGetLastError(char16_t* buffer) const;

    // Beyond the library's calls.
    QString lastError() const;
    bool isOpen() const;
    // Opens over a ready transport (tests).
    int openTransport(std::unique_ptr<ILinkTransport> transport, CancelCallback cancel);
    // The HID opener of this link; an empty one means hidapi on hidraw.
    void setHidOpener(HidOpener opener);

private:
    enum class TReplyState { Waiting, Taken, Refused };

    bool openByMode(quint8 mode, const QString& connection, TLinkFailure* failure);
    bool exchange(const linkframe::TLinkFrame& request, int timeoutMs, QByteArray* reply,
                  TLinkFailure* failure);
    bool awaitReply(const linkframe::TLinkFrame& request, int timeoutMs, QByteArray* reply,
                    TLinkFailure* failure);
    TReplyState takeMatchingReply(const linkframe::TLinkFrame& request, QByteArray* reply,
                                  TLinkFailure* failure);
    bool cancelled() const;
    void fail(const TLinkFailure& failure);
    void closeLocked();

    mutable std::mutex m_lock;
    std::unique_ptr<ILinkTransport> m_transport;
    linkframe::TFrameReader m_reader;
    CancelCallback m_cancel;
    HidOpener m_hidOpener;
    quint8 m_sequence = 0;
    QString m_lastError;
};

// The text of an error as the link reports it: "E<code>\t<text>".
QString LinkErrorText(int code, const QString& text);
