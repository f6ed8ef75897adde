// The message list moved into the world, where the crafts keep theirs.
#pragma once

#include "world/crafts/message_list.h"
