/*
 * Answers one flrig client's XML-RPC calls. call parses the body, looks the method up and hands
 * over to resume, which runs it and returns the response or a fault. A method that has to wait
 * leaves method_ and params_ set and gives no response, so resume must be tried again later until
 * one comes. close ends the client's hold on the radio view.
 */
#include "flrig/client.h"

#include <xmlrpc-c/girerr.hpp>
#include <xmlrpc-c/xml.hpp>

namespace flrig {

namespace {

std::string response(const xmlrpc_c::rpcOutcome& outcome) {
  std::string xml;
  xmlrpc_c::xml::generateResponse(outcome, &xml);
  return xml;
}

std::string fault_response(int code, const std::string& why) {
  return response(xmlrpc_c::rpcOutcome(xmlrpc_c::fault(why, static_cast<xmlrpc_c::fault::code_t>(code))));
}

// Hamlib's client puts <?clientid="hamlib(PID)"?> before the call: not well-formed XML (a
// processing instruction's target is a name), so it goes before the parser sees the body.
void drop_client_id(std::string& body) {
  const size_t start = body.find("<?clientid=");
  // Without a methodCall, find gives npos, the largest value, so the id is still removed; one
  // after the call's start is left alone.
  if (start == std::string::npos || start > body.find("<methodCall")) return;
  const size_t end = body.find("?>", start);
  if (end != std::string::npos) body.erase(start, end + 2 - start);
}

}  // namespace

std::optional<std::string> Client::call(const std::string& body, uint64_t now_us) {
  std::string xml = body;
  drop_client_id(xml);
  std::string name;
  try {
    params_ = xmlrpc_c::paramList();
    xmlrpc_c::xml::parseCall(xml, &name, &params_);
  } catch (const std::exception& e) {
    return fault_response(kNotACall, std::string("not an XML-RPC call: ") + e.what());
  }
  method_ = find_method(name);
  if (!method_) return fault_response(kUnknownMethod, name + ": unknown method name");
  // Set once per call, while now_us moves on with each resume.
  caller_.asked_us = now_us;
  return resume(now_us);
}

std::optional<std::string> Client::resume(uint64_t now_us) {
  if (!method_) return std::nullopt;
  caller_.now_us = now_us;
  Outcome outcome;
  try {
    outcome = method_->method(caller_, params_);
  } catch (const girerr::error&) {
    outcome = {Outcome::Kind::Fault, {}, kBadParams, "wrong parameters"};  // a value of another type
  }
  if (outcome.kind == Outcome::Kind::Wait) return std::nullopt;
  method_ = nullptr;
  params_ = xmlrpc_c::paramList();
  if (outcome.kind == Outcome::Kind::Fault) return fault_response(outcome.fault_code, outcome.fault_text);
  return response(xmlrpc_c::rpcOutcome(outcome.value));
}

void Client::close(uint64_t now_us) {
  // A second close does nothing, so the write is forgotten and PTT released once.
  if (closed_) return;
  closed_ = true;
  if (caller_.ticket) caller_.view.forget_write(*caller_.ticket);
  caller_.view.release_ptt(this, now_us);
}

}  // namespace flrig
