// Playback and the introduction editor: wired when the player and the editor windows exist.
#include "app/MDIForm1.h"

namespace mb {

void MDIForm1::mnuvidio_Click() {}
void MDIForm1::mnutv_Click() {}
void MDIForm1::closePlayer() {}
void MDIForm1::mnuschool_Click() {}

} // namespace mb
