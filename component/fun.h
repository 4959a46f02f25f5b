// Module fun: the page binding (one set of five page-object references per thread) and the two
// routines the operations share, ShowError and LogServerError.
#ifndef KAVRO_COMPONENT_FUN_H_
#define KAVRO_COMPONENT_FUN_H_

#include <string>

#include "platform/com/com.h"
#include "platform/com/com_call.h"
#include "stores/connection.h"

namespace component::fun {

// The binding is thread storage of plain pointers, each holding one reference, in the order
// Response, Request, Server, Application, Session. It needs no destroying: a thread-local object
// with a destructor in a Windows DLL hangs the thread's end, and the pages' host empties the
// binding at every page's end (onendpage). The class is apartment-threaded: an object is called
// only on the thread that made it, so the binding needs no lock.

// Takes the five objects from the page's scripting context, in the order Response, Request,
// Server, Application, Session, each replacing (and releasing) what its slot held.
void BindPage(com::IDispatch* context);
// Empties the five slots in the same order.
void UnbindPage();

// The bound objects for a call; a slot that holds nothing fails with kObjectNotSet.
com::IDispatch* Response();
com::IDispatch* Request();
com::IDispatch* Application();

// Answers a refused request: a script that shows `message` in an alert and closes the window,
// four writes each ended by a carriage return alone, then ends the response.
void ShowError(const std::string& message);

// Records a server error in errdata over the caller's open connection.
void LogServerError(stores::Connection& connection, const std::string& message);

}  // namespace component::fun

#endif  // KAVRO_COMPONENT_FUN_H_
