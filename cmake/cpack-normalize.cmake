# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# the .tar.gz and the .zip are written again with their members sorted by
# name, owned by root, all of the time SOURCE_DATE_EPOCH names, so that the
# bytes depend on nothing of the machine, the folder or the user that made
# them. (cpack writes them in the order the file system lists the files, with
# the owner of each; its Debian package is in order already.)
set(epoch $ENV{SOURCE_DATE_EPOCH})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder ${package} DIRECTORY)
  set(scratch ${folder}/normalize)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch})
  if(package MATCHES "\\.tar\\.gz$")
    execute_process(COMMAND tar -xzpf ${package} -C ${scratch} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB top RELATIVE ${scratch} ${scratch}/*)
    execute_process(COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
        --format=gnu -cf - -C ${scratch} ${top}
      COMMAND gzip -9 -n OUTPUT_FILE ${package}.sorted COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${package}.sorted ${package})
  elseif(package MATCHES "\\.zip$")
    find_program(PYTHON3 python3)
    if(NOT PYTHON3)
      message(FATAL_ERROR "python3 is needed to write ${package} in a fixed order")
    endif()
    execute_process(COMMAND ${PYTHON3} -c "
import sys, time, zipfile
source, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]
with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as new:
    for info in sorted(old.infolist(), key=lambda member: member.filename):
        member = zipfile.ZipInfo(info.filename, stamp)
        member.create_system = 3
        member.external_attr = info.external_attr & 0xFFFF0000
        member.compress_type = zipfile.ZIP_DEFLATED
        new.writestr(member, old.read(info), compresslevel=9)
" ${package} ${package}.sorted ${epoch} COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${package}.sorted ${package})
  endif()
  file(REMOVE_RECURSE ${scratch})
endforeach()
