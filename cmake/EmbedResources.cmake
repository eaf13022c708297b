# embed_resources(<target> <entry>...)
#
# The Linux program's own targets (updater/package, and its broken-package
# twin in tests/updater) still name their resources this way: the program
# finds them in a resource image whose path is compiled in, as
# use_resource_image (cmake/ResourceImage.cmake) makes it, until the program
# takes the image's path when it runs.
function(embed_resources target)
  use_resource_image(${target} ${ARGN})
endfunction()
