// Pictures of the list buttons: the desktop theme's, or a simple drawing of our own when the
// theme has none.
#pragma once

#include <QIcon>

enum class ListButtonIcon { Add, Remove, Clear };

QIcon listButtonIcon(ListButtonIcon kind);
