// usbasp_sim itself holds nothing: its code comes in whole from usbasp_sim_impl.
namespace usbasp_sim
{
int LinkAnchor()
{
    return 0;
}
}
