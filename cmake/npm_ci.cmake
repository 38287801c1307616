# Installs the npm packages a test folder's package-lock.json pins (npm ci),
# unless node_modules already holds what the lock file names.
#   cmake -DNPM=/usr/bin/npm -DFOLDER=tests/bmfont_consumer -P npm_ci.cmake
if(EXISTS "${FOLDER}/node_modules/.package-lock.json"
   AND "${FOLDER}/node_modules/.package-lock.json" IS_NEWER_THAN "${FOLDER}/package-lock.json"
   AND "${FOLDER}/node_modules/.package-lock.json" IS_NEWER_THAN "${FOLDER}/package.json")
  message(STATUS "npm packages of ${FOLDER} are installed")
  return()
endif()
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci in ${FOLDER} failed (${status})")
endif()
