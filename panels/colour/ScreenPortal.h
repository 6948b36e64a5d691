// The eyedroppers' way under Wayland: the desktop portal's colour pick over D-Bus. The portal
// shows a picker of its own and answers later, through the Response signal of a request
// object; the program keeps running meanwhile. Whether the portal offers the pick is asked
// once, with a short timeout.
#pragma once

#include "platform/gfx/Color32.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class QDBusConnection;
class QObject;

namespace plakora {

// The bus the portal is asked on: the session bus, or the one a test handed in.
QDBusConnection PortalBus();
// Tests: asks the portal on Bus instead; nullptr goes back to the session bus.
void SetPortalBus(const QDBusConnection* Bus);

// Whether the portal on PortalBus offers PickColor (its screenshot interface, version 2 or
// later), waiting at most TimeoutMs for the answer; Reason says why not.
bool PortalCanPickColor(QString& Reason, int TimeoutMs = 1000);

// The colour of a portal answer's results (their "color", red, green and blue from 0 to 1);
// clNone when it is missing or not three numbers.
TColor PortalColorOf(const QVariantMap& Results);

// Starts a pick through the portal for Owner. Done is called once, later, with the picked
// colour, or with clNone when the user cancelled, the portal failed or gave no answer within
// the pick timeout (the portal's picker is then closed). A new pick for the same Owner
// abandons the one before, and so does the end of Owner; an abandoned pick calls nothing.
void StartPortalPick(QObject* Owner, std::function<void(TColor Color)> Done);
// True while a pick started for Owner waits for its answer.
bool PortalPickPending(const QObject* Owner);
// How long a pick waits for the portal (two minutes); answers the previous value.
int SetPortalPickTimeout(int Ms);

} // namespace plakora
