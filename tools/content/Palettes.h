// The palette files the colour dialog ships with (content/palettes), written by the program's
// own palette writer.
#pragma once

#include <QString>

namespace plakora {

void MakePalettes(const QString& Root);

} // namespace plakora
