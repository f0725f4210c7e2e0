// The strategy settings of the host's page: each strategy's options panel shows only while that
// strategy is selected in the list.

function selectedStrategy() {
    return document.getElementById("strategy").value;
}

function showOptionsOf(strategy, panelId) {
    document.getElementById(panelId).hidden = selectedStrategy() !== strategy;
}

function toggleDellomirOptions() {
    showOptionsOf("Dellomir", "dellomirOptions");
}

function toggleCorvantisOptions() {
    showOptionsOf("Corvantis", "corvantisOptions");
}

function toggleMarvessaOptions() {
    showOptionsOf("Marvessa", "marvessaOptions");
}

function toggleVelmoraOptions() {
    showOptionsOf("Velmora", "velmoraOptions");
}

function toggleOptions() {
    toggleDellomirOptions();
    toggleCorvantisOptions();
    toggleMarvessaOptions();
}

document.addEventListener("DOMContentLoaded", toggleOptions);
