// Anchors the library while its parts land.
namespace kx4 {
int WorkflowLayerAnchor = 0;
}
