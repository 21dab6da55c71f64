#pragma once
// An answer of the social network's graph service read as every graph request reads it: a
// status of 400 or more, or an "error" object, is an error (a 401 or an expired token closes
// the session when the request carried the token); otherwise the body must be a JSON object.
// For the fuzz target.
#include "SocialGraph.h"

namespace velm {

SocialGraph::Result readSocialAnswer(int status, const QByteArray &body, bool carriedToken);

} // namespace velm
