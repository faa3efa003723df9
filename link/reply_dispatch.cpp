/*
 * Routes one received datagram from its bytes, its sender's text and the write state, with no side
 * effects. The device register's text loses its one trailing blank before the sender is compared,
 * so an address is matched whole. A discovery reply is judged before the sender filter, so it
 * counts from any host; every other route needs the selected module as sender.
 */
#include "link/reply_dispatch.h"

#include "link/datagrams.h"

namespace quorvel {

QString selectedAddress(const QString& deviceNumber)
{
    QString address = deviceNumber;
    if (address.endsWith(u' '))
        address.chop(1);
    return address;
}

bool passesSenderFilter(const QString& sender, const QString& deviceNumber)
{
    return !sender.isEmpty() && sender == selectedAddress(deviceNumber);
}

Route routeDatagram(const QByteArray& datagram, const QString& sender, const DispatchState& state)
{
    if (datagrams::hasDiscoveryTag(datagram))
        return datagram.size() >= 12 ? Route::DiscoveryReply : Route::Dropped;
    if (!passesSenderFilter(sender, state.deviceNumber))
        return Route::Dropped;
    // With both write flags set, a four-byte datagram goes to the MAC chain, whatever its first
    // byte.
    if (datagram.size() == 4) {
        if (datagram.at(0) == 'R' && !state.writeInProgress && !state.macWriteInProgress)
            return Route::ReadReply;
        if (state.macWriteInProgress)
            return Route::MacVerify;
        if (state.writeInProgress)
            return Route::WriteVerify;
    }
    if (datagram.size() == 1 && datagram.at(0) == ' ')
        return Route::Space;
    return Route::Ignored;
}

} // namespace quorvel
