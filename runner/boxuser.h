// The box's user: the user a root runner's program runs as (KIT_BOX_UID, or the first free one
// above it where no user namespace separates runs), and the groups of the runner's that a box
// keeps (an unprivileged user namespace keeps every supplementary group).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace runner {

// The box users a run may take: KIT_BOX_UID and those above it.
inline constexpr uid_t BoxUsers = 1024;
bool isBoxUser(uid_t id, uid_t first);

// Whether the id exists in the runner's own user namespace: a root inside a namespace that maps
// only some ids (a container's) may have no box user to give.
bool idExists(uid_t id);

// Takes a box user of this run's own, the first free one from `first`: its uid, and the
// descriptor that holds it until closed; 0 or the errno (EAGAIN: none free).
int claimBoxUser(uid_t first, uid_t& uid, int& claim);

// Whether the runner holds groups beyond its own (the box's user of a root runner holds none).
bool hasSupplementaryGroups();
// The names in /etc that such a group, and neither the runner's user nor its own group nor
// everyone, may read: the box shows them empty.
std::vector<std::string> filesOfOtherGroups();

}  // namespace runner
