#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// What the utility does with one received datagram.
enum class Route {
    DiscoveryReply, // list the module, whatever the sender
    ReadReply,      // a word for the read in progress
    MacVerify,      // read-back for the MAC write chain (the settings chain may follow)
    WriteVerify,    // read-back for the settings write chain
    Space,          // a single blank: logged
    Dropped,        // from a sender other than the selected module, or a truncated discovery reply
    Ignored,        // from the selected module but of no use
};

struct DispatchState
{
    QString deviceNumber; // selected module's address and a blank, "Text2" before a selection
    bool writeInProgress = false;
    bool macWriteInProgress = false;
};

// The address part of the device register: its text without the trailing blank.
QString selectedAddress(const QString& deviceNumber);

// Only the selected module's own address passes; a sender whose address merely begins the
// selected one (10.0.0.1 against 10.0.0.12) is another host and is dropped.
bool passesSenderFilter(const QString& sender, const QString& deviceNumber);

// Routes one datagram. Pure: the caller carries out what the route asks for.
Route routeDatagram(const QByteArray& datagram, const QString& sender, const DispatchState& state);

} // namespace quorvel
