#include "writers.hpp"

bool PlanCoffObject(const Target&, const AssetSpec&, ObjectPlan&)
{
    return false;
}
