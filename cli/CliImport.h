#pragma once
// doryou-cli import: survey files onto a project's mesh.

struct TCliArgs;

int Import(const TCliArgs& Args);
