/*
 * Holds the single process-wide services set, created on the first call.
 */
#include "HomeScreenServices.h"

namespace velm {

HomeScreenServices &HomeScreenServices::shared()
{
    static HomeScreenServices services;
    return services;
}

} // namespace velm
