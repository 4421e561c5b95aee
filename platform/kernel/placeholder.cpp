// Keeps the platform library non-empty until the kernel services land.
namespace ostra_platform_placeholder {}
